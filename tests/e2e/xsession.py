"""Drives the real luckycode window on a private Xvfb display, as a user would with the mouse,
the keyboard and the window's close button."""
import argparse
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import warnings

from Xlib import X, XK, display, protocol
from Xlib.ext import xtest

# Failed connection attempts while Xvfb starts leave sockets to the collector.
warnings.simplefilter("ignore", ResourceWarning)

BROWSER_FLAGS = "--disable-gpu --disable-background-networking --disable-component-update"

# Centres of the controls, in client coordinates, from the window's layout.
EXCHANGE_BUTTON = (3 + 5 + 52, 320 + 32 + 15)
STOP_BUTTON = (3 + 5 + 52, 320 + 86 + 14)
MANUAL_DRAW_BUTTON = (3 + 5 + 30, 320 + 118 + 15)
DRAW_WHILE_REDEEMING_CHECK = (3 + 12 + 20, 320 + 16 + 8)
SPEED_BOX = (3 + 61 + 24, 320 + 64 + 12)
DRAW_COUNT_BOX = (3 + 66 + 24, 320 + 129 + 10)
BIND_REGION_BUTTON = (13 + 36, 24 + 16)
CLEAR_CODES_LINK = (488 + 16, 1 + 8)
CODE_LIST_BOX = (400 + 2 + 57, 3 + 14 + 140)
NOTICE_BOX = (120 + 3 + 194, 320 + 14 + 67)
OPTIONS_LINK = (486 + 16, 318 + 8)
# The "选项" menu's entries, top to bottom.
OPTIONS_ENTRIES = ("自动重试", "自动调速", "复制未兑换的码", "保存进度到文件…", "从进度文件继续…", "桌面通知")
# The top-left corner and the size of the browser.
BROWSER_ORIGIN = (3 + 5, 3 + 14)
BROWSER_SIZE = (384, 295)

# The live page's navigation bar and its background, as X gives pixels (blue, green, red).
LIVE_PAGE_BAR = bytes((0x2B, 0x2B, 0x2B))
LIVE_PAGE_BACKGROUND = bytes((0xEA, 0xF1, 0xF4))
# Where the browser's page starts (the same corner, by the name the site tests use).
BROWSER_PAGE = BROWSER_ORIGIN
# The name field of the live page's own sign-in form.
LIVE_PAGE_USER_NAME = (BROWSER_PAGE[0] + 139, BROWSER_PAGE[1] + 128)


def wait_for(condition, timeout, step=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return condition()


class Xvfb:
    def __init__(self):
        # Xvfb picks a free display itself and writes its number to the pipe, so that tests
        # running side by side never race for one.
        read_end, write_end = os.pipe()
        self.stderr = tempfile.TemporaryFile(mode="w+")
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                                         "-nolisten", "tcp"],
                                        stdout=subprocess.DEVNULL, stderr=self.stderr, pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as announced:
            number = announced.readline().strip()
        if not number:
            self.process.kill()
            raise RuntimeError("Xvfb did not start")
        self.name = f":{number}"
        self.display = wait_for(self._connect, 10)
        if not self.display:
            raise RuntimeError("Xvfb did not start")

    def _connect(self):
        try:
            return display.Display(self.name)
        except Exception:
            return None

    def close(self):
        # An X server gone before its test ended is a cause worth seeing beside the test's failure.
        if self.process.poll() is not None:
            self.stderr.seek(0)
            print(f"Xvfb {self.name} ended early ({self.process.returncode}):\n{self.stderr.read()}", file=sys.stderr)
        try:
            self.display.close()
        except Exception:
            pass
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(5)
        self.stderr.close()


class PromoSim:
    """promo-sim on a free port, or on those `args` name. Over TLS (--tls-cert) `host_port` is its
    https address, and its log is read over https trusting `authority` (a PEM file) alone."""

    def __init__(self, executable, *args, authority=None):
        self.process = subprocess.Popen([executable, "--port", "0", *args], stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        match = re.search(r"(https?)://(127\.0\.0\.1:\d+)", line)
        if not match:
            raise RuntimeError(f"promo-sim said: {line!r}")
        self.scheme, self.host_port = match.groups()
        self.authority = authority

    def log(self):
        import json
        import ssl
        import urllib.request
        context = ssl.create_default_context(cafile=self.authority) if self.scheme == "https" else None
        with urllib.request.urlopen(f"{self.scheme}://{self.host_port}/__sim/log", timeout=5,
                                    context=context) as answer:
            return json.loads(answer.read().decode("utf-8"))

    def requests_to(self, path):
        return [r for r in self.log() if r.get("path") == path]

    def close(self):
        self.process.terminate()
        self.process.wait(5)
        self.process.stdout.close()


class Tool:
    """The luckycode executable on the Xvfb display, pointed at promo-sim: at its one address, or
    at the names given as `hosts` (promotion, activity, draw host); `extra_env` adds or replaces
    variables of its environment. `wanted(title, geometry)` picks the window to wait for (the
    main window when None)."""

    def __init__(self, executable, xvfb, sim, hosts=None, extra_env=None, wanted=None):
        self.xvfb = xvfb
        self.d = xvfb.display
        promotion, activity, draw = hosts or (sim.host_port,) * 3
        env = dict(os.environ)
        env.pop("QT_QPA_PLATFORM", None)
        env.update(DISPLAY=xvfb.name, QTWEBENGINE_DISABLE_SANDBOX="1", QTWEBENGINE_CHROMIUM_FLAGS=BROWSER_FLAGS,
                   LUCKYCODE_PROMOTION_HOST=promotion, LUCKYCODE_ACTIVITY_HOST=activity,
                   LUCKYCODE_DRAW_HOST=draw)
        if "ASAN_OPTIONS" in env:
            # Under the sanitizers no OpenGL for the windows either: once loaded, Mesa's driver
            # keeps allocations that LeakSanitizer reports at exit from an unloaded module.
            env.update(QT_XCB_GL_INTEGRATION="none")
        env.update(extra_env or {})
        self.stderr = tempfile.TemporaryFile(mode="w+")
        self.process = subprocess.Popen([executable], env=env, stdout=subprocess.DEVNULL, stderr=self.stderr)
        self.window = wait_for(lambda: self.find_window(wanted) if wanted else self._find_window(), 30, 0.2)
        if not self.window:
            raise RuntimeError("the window did not appear")
        wait_for(lambda: self.window.get_attributes().map_state == X.IsViewable, 10)
        time.sleep(0.5)

    def _find_window(self):
        # Qt also names a small hidden leader window after the application.
        return self.find_window(lambda name, geometry: "luckycode" in name and geometry.width > 400)

    def find_window(self, wanted):
        """The first viewable window for which wanted(title, geometry) is true, or None."""
        def walk(window):
            try:
                name = window.get_full_text_property(self.d.intern_atom("_NET_WM_NAME")) or window.get_wm_name()
                if name and window.get_attributes().map_state == X.IsViewable and wanted(str(name),
                                                                                          window.get_geometry()):
                    return window
                for child in window.query_tree().children:
                    found = walk(child)
                    if found:
                        return found
            except Exception:
                return None
            return None
        return walk(self.d.screen().root)

    def title(self, window=None):
        """The title of `window` (the main window if None), "" when it has none or is gone."""
        try:
            window = window or self.window
            name = window.get_full_text_property(self.d.intern_atom("_NET_WM_NAME")) or window.get_wm_name()
            return str(name or "")
        except Exception:
            return ""

    def window_titled(self, part):
        """The viewable window whose title holds `part`, or None."""
        return self.find_window(lambda name, geometry: part in name)

    def origin(self, window=None):
        position = (window or self.window).translate_coords(self.d.screen().root, 0, 0)
        return -position.x, -position.y

    def click(self, point, window=None):
        """A left click at `point` of the client area of `window` (the main window if None)."""
        ox, oy = self.origin(window)
        xtest.fake_input(self.d, X.MotionNotify, x=ox + point[0], y=oy + point[1])
        self.d.sync()
        time.sleep(0.05)
        xtest.fake_input(self.d, X.ButtonPress, 1)
        xtest.fake_input(self.d, X.ButtonRelease, 1)
        self.d.sync()

    def key(self, keysym_name, modifiers=()):
        codes = [self.d.keysym_to_keycode(XK.string_to_keysym(m)) for m in modifiers]
        code = self.d.keysym_to_keycode(XK.string_to_keysym(keysym_name))
        for c in codes:
            xtest.fake_input(self.d, X.KeyPress, c)
        xtest.fake_input(self.d, X.KeyPress, code)
        xtest.fake_input(self.d, X.KeyRelease, code)
        for c in reversed(codes):
            xtest.fake_input(self.d, X.KeyRelease, c)
        self.d.sync()
        time.sleep(0.02)

    # Keys of the punctuation a path holds, with the modifiers they need on Xvfb's keyboard.
    PUNCTUATION_KEYS = {"-": ("minus", ()), "/": ("slash", ()), ".": ("period", ()),
                        "_": ("minus", ("Shift_L",))}

    def type_text(self, text):
        """Types letters, digits, "-", "/", ".", "_" and line breaks, with Shift for capitals."""
        for ch in text:
            if ch == "\n":
                self.key("Return")
            elif ch.isupper():
                self.key(ch.lower(), ("Shift_L",))
            elif ch in self.PUNCTUATION_KEYS:
                self.key(*self.PUNCTUATION_KEYS[ch])
            else:
                self.key(ch)

    def replace_text(self, point, text, window=None):
        self.click(point, window)
        self.key("a", ("Control_L",))
        self.type_text(text)

    def notice_text(self):
        """The notice box's whole text, as its own copy command puts it on the clipboard (select
        all, copy), read back with xclip; None when the clipboard cannot be read."""
        return self.copied_text(NOTICE_BOX)

    def copied_text(self, point):
        """The whole text of the box at `point`, copied as notice_text copies it."""
        self.click(point)
        self.key("a", ("Control_L",))
        self.key("c", ("Control_L",))
        time.sleep(0.1)
        try:
            copied = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-display", self.xvfb.name],
                                    capture_output=True, timeout=5)
        except (OSError, subprocess.TimeoutExpired):
            return None
        return copied.stdout.decode("utf-8") if copied.returncode == 0 else None

    def browser_pixels(self):
        """The browser's pixels as the screen shows them."""
        return self.window.get_image(*BROWSER_ORIGIN, *BROWSER_SIZE, X.ZPixmap, 0xFFFFFFFF).data

    def wheel(self, point, notches):
        """Turns the mouse wheel over `point` towards the user (down the page)."""
        ox, oy = self.origin()
        xtest.fake_input(self.d, X.MotionNotify, x=ox + point[0], y=oy + point[1])
        for _ in range(notches):
            xtest.fake_input(self.d, X.ButtonPress, 5)
            xtest.fake_input(self.d, X.ButtonRelease, 5)
            self.d.sync()
            time.sleep(0.05)

    def close_window(self):
        """What the window's close button does: WM_DELETE_WINDOW to the client."""
        protocols = self.d.intern_atom("WM_PROTOCOLS")
        delete = self.d.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=self.window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        self.window.send_event(event)
        self.d.sync()

    def wait_exit(self, timeout):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    # Sanitizer reports, crashes, and Qt's warnings about objects used across threads or after
    # their time.
    ERROR_MARKS = ("Sanitizer", "runtime error", "Segmentation", "QObject:", "QThread:", "QBasicTimer",
                   "QSocketNotifier:", "QTimer:", "QWidget:", "ASSERT failure")

    def errors(self):
        return [line for line in self.stderr_text().splitlines() if any(mark in line for mark in self.ERROR_MARKS)]

    def stderr_text(self):
        """What the tool wrote to standard error so far."""
        self.stderr.seek(0)
        return self.stderr.read()

    def descendants(self):
        """The command names (as /proc/PID/comm gives them) of the tool's processes below it."""
        parents = {}
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
                with open(f"/proc/{entry}/comm") as comm:
                    parents[int(entry)] = (int(fields[1]), comm.read().strip())
            except OSError:
                continue
        below, names = {self.process.pid}, []
        grown = True
        while grown:
            grown = False
            for pid, (parent, name) in parents.items():
                if parent in below and pid not in below:
                    below.add(pid)
                    names.append(name)
                    grown = True
        return names

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.stderr.close()


def viewable(window):
    try:
        return window.get_attributes().map_state == X.IsViewable
    except Exception:
        return False


def choose_option(tool, entry):
    """Opens the "选项" menu with its link (up to three clicks) and clicks `entry` in the popup.
    Gives the popup, or None when it did not open; the caller checks that it closed."""
    root = tool.d.screen().root
    before = {w.id for w in root.query_tree().children if viewable(w)}
    menu = None
    for _ in range(3):
        tool.click(OPTIONS_LINK)
        menu = wait_for(lambda: next(
            (w for w in root.query_tree().children
             if w.id not in before and viewable(w) and w.get_geometry().height >= 4 * 10), None), 5)
        if menu:
            break
    if menu:
        geometry = menu.get_geometry()
        index = OPTIONS_ENTRIES.index(entry)
        tool.click((geometry.width // 2, geometry.height * (2 * index + 1) // (2 * len(OPTIONS_ENTRIES))), menu)
    return menu


def sign_in_by_hand(tool):
    """Signs in as alice on the live page's own form, typing as a user does, and waits for the
    title to name the account; False when the page was not drawn or the sign-in did not take."""
    if not wait_for(lambda: live_page_shown(tool.window, BROWSER_PAGE, BROWSER_SIZE[1]), 30):
        return False
    tool.click(LIVE_PAGE_USER_NAME)
    tool.type_text("alice")
    tool.key("Tab")
    tool.type_text("secret\n")
    return bool(wait_for(lambda: "帐号" in tool.title(), 20))


def type_pace(tool, ms):
    """Types `ms` into "兑换速度" in place of what it held (its keys take no select-all)."""
    tool.click(SPEED_BOX)
    for _ in range(6):
        tool.key("End")
        tool.key("BackSpace")
    tool.type_text(str(ms))


def live_page_shown(window, origin, height=60):
    """True when the strip at the top of the browser whose top-left corner is at `origin` of
    `window`, `height` pixels high, shows the live page's navigation bar on the page's background
    (the site's page has its account box above the bar: the whole browser's height finds it)."""
    try:
        image = window.get_image(origin[0] + 300, origin[1], 1, height, X.ZPixmap, 0xFFFFFFFF)
    except Exception:
        return False
    pixels = [image.data[i:i + 3] for i in range(0, len(image.data), 4)]
    return LIVE_PAGE_BAR in pixels and LIVE_PAGE_BACKGROUND in pixels


def parse_executables():
    """The --luckycode and --promo-sim paths a test script is run with, and the arguments left
    for unittest."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--luckycode", required=True)
    parser.add_argument("--promo-sim", required=True)
    return parser.parse_known_args()


def exit_bound(executable):
    """Seconds a closed tool may take to exit: one, and three when the executable carries
    LeakSanitizer with leak detection on, whose scan of the heap at exit takes about half a
    second on its own, and more with the sanitizer stage's other browsers on the same two
    processors (one close of fifty took 2.009 s there)."""
    with open(executable, "rb") as binary:
        content = binary.read()
    # AddressSanitizer brings LeakSanitizer with it on Linux.
    instrumented = b"__asan_init" in content or b"__lsan_" in content
    options = os.environ.get("ASAN_OPTIONS", "") + ":" + os.environ.get("LSAN_OPTIONS", "")
    leak_check = instrumented and "detect_leaks=0" not in options
    return 3.0 if leak_check else 1.0


def tools_available():
    return shutil.which("Xvfb") is not None


PRIVATE_HOSTS_MARK = "LUCKYCODE_PRIVATE_HOSTS"


def give_names_to_loopback(names, own_network=False):
    """Makes `names` resolve to 127.0.0.1 for this process and the programs it starts, and for
    nothing else on the machine: the calling script runs again in a mount namespace of its own
    (unshare --mount, which needs root) whose /etc/hosts is a copy with those names added. libcurl
    and Chromium both read that file. With `own_network` it runs in a network namespace of its
    own as well (unshare --net), with nothing but a loopback interface, brought up here: its
    programs may listen on any port, 80 and 443 too, and reach nothing outside. Ends the script
    with a message saying why when the mapping cannot be made; it never goes on without it."""
    def fail(why):
        sys.exit(f"cannot give {', '.join(names)} to 127.0.0.1 with a private /etc/hosts: {why}")

    namespaces = ["--mount", "--net"] if own_network else ["--mount"]
    if os.environ.get(PRIVATE_HOSTS_MARK) != "1":
        if shutil.which("unshare") is None or shutil.which("mount") is None:
            fail("unshare and mount (util-linux) are needed")
        if own_network and shutil.which("ip") is None:
            fail("ip (iproute2) is needed")
        probe = subprocess.run(["unshare", *namespaces, "--propagation", "private", "true"],
                               capture_output=True, text=True)
        if probe.returncode != 0:
            fail(f"'unshare {' '.join(namespaces)}' failed, it needs root: {probe.stderr.strip()}")
        env = dict(os.environ, **{PRIVATE_HOSTS_MARK: "1"})
        os.execvpe("unshare", ["unshare", *namespaces, "--propagation", "private", sys.executable, *sys.argv],
                   env)

    if own_network:
        up = subprocess.run(["ip", "link", "set", "lo", "up"], capture_output=True, text=True)
        if up.returncode != 0:
            fail(f"'ip link set lo up' failed: {up.stderr.strip()}")

    directory = tempfile.mkdtemp(prefix="luckycode-hosts-")
    hosts = os.path.join(directory, "hosts")
    with open("/etc/hosts") as original, open(hosts, "w") as private:
        private.write(original.read().rstrip("\n") + "\n127.0.0.1 " + " ".join(names) + "\n")
    mounted = subprocess.run(["mount", "--bind", hosts, "/etc/hosts"], capture_output=True, text=True)
    if mounted.returncode != 0:
        fail(f"'mount --bind' failed: {mounted.stderr.strip()}")
    for name in names:
        try:
            address = socket.gethostbyname(name)
        except OSError as error:
            fail(f"{name} does not resolve: {error}")
        if address != "127.0.0.1":
            fail(f"{name} resolves to {address}")
