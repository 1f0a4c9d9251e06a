"""The tool as a package installs it, in a folder of its own: the files (the tool alone), the
menu entry and the AppStream metadata as the desktop's validators see them, the icon theme's
PNGs, and the tool started from its menu entry on a private Xvfb display against promo-sim,
showing the live page, with the icon and the window class the entry names.

The folder is either ROOT (`--root`, a /usr tree, e.g. a package extracted with dpkg-deb -x) or
a fresh `cmake --install` of BUILD (`--build-dir`) into a temporary folder."""
import argparse
import configparser
import gzip
import os
import re
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import xsession  # noqa: E402

ARGS = None
ROOT = None
APP_ID = "com.example.luckycode"
HOST_VARIABLES = ("LUCKYCODE_PROMOTION_HOST", "LUCKYCODE_ACTIVITY_HOST", "LUCKYCODE_DRAW_HOST")
SOURCE_README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")


def expected_files():
    """The files under the /usr tree, as listed in package-files.txt beside this script."""
    listing = os.path.join(os.path.dirname(os.path.abspath(__file__)), "package-files.txt")
    with open(listing) as lines:
        return sorted(line.strip() for line in lines if line.strip() and not line.startswith("#"))


def installed_files(root):
    found = []
    for directory, _, files in os.walk(root):
        for name in files:
            found.append(os.path.relpath(os.path.join(directory, name), root))
    return sorted(found)


def read_png(path):
    """(width, height, RGBA bytes) of an 8-bit RGBA PNG without interlacing, as rsvg-convert
    writes them."""
    with open(path, "rb") as png:
        data = png.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path} is not a PNG")
    position, chunks, header = 8, [], None
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks.append(body)
        position += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if (depth, colour, interlace) != (8, 6, 0):
        raise ValueError(f"{path}: depth {depth}, colour type {colour}, interlace {interlace}")
    raw = zlib.decompress(b"".join(chunks))
    stride = width * 4
    pixels = bytearray()
    previous = bytearray(stride)
    for row in range(height):
        start = row * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up = previous[i]
            upper_left = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                estimate = left + up - upper_left
                pa, pb, pc = abs(estimate - left), abs(estimate - up), abs(estimate - upper_left)
                nearest = left if pa <= pb and pa <= pc else up if pb <= pc else upper_left
                line[i] = (line[i] + nearest) & 0xFF
        pixels += line
        previous = line
    return width, height, bytes(pixels)


def window_icons(tool):
    """{size: RGBA bytes} of the images in the window's _NET_WM_ICON."""
    prop = tool.window.get_full_property(tool.d.intern_atom("_NET_WM_ICON"), 0)
    values = list(prop.value) if prop else []
    icons = {}
    while len(values) >= 2:
        width, height = values[0], values[1]
        argb = values[2:2 + width * height]
        values = values[2 + width * height:]
        icons[(width, height)] = b"".join(
            bytes(((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF, (p >> 24) & 0xFF)) for p in argb)
    return icons


def desktop_entry():
    entry = configparser.ConfigParser(interpolation=None, strict=True)
    entry.optionxform = str
    entry.read(os.path.join(ROOT, "share", "applications", f"{APP_ID}.desktop"), encoding="utf-8")
    return entry["Desktop Entry"]


class InstalledFiles(unittest.TestCase):
    def test_the_tree_holds_the_tool_alone(self):
        self.assertEqual(installed_files(ROOT), expected_files())

    def test_validators_accept_the_menu_entry_and_the_metadata(self):
        checks = [
            ("desktop-file-validate", ["desktop-file-validate",
                                       os.path.join(ROOT, "share", "applications", f"{APP_ID}.desktop")]),
            ("appstreamcli validate", ["appstreamcli", "validate", "--no-net",
                                       os.path.join(ROOT, "share", "metainfo", f"{APP_ID}.metainfo.xml")]),
        ]
        for name, command in checks:
            with self.subTest(name):
                done = subprocess.run(command, capture_output=True, text=True)
                # desktop-file-validate prints its complaints and still exits 0 for some.
                complaints = [line for line in done.stdout.splitlines() + done.stderr.splitlines()
                              if "error" in line or "warning" in line]
                self.assertEqual((done.returncode, complaints), (0, []), done.stdout + done.stderr)

    def test_metadata_names_the_entry_and_the_entry_names_the_binary_and_icon(self):
        entry = desktop_entry()
        with open(os.path.join(ROOT, "share", "metainfo", f"{APP_ID}.metainfo.xml"), encoding="utf-8") as xml:
            metadata = xml.read()
        self.assertIn(f'<launchable type="desktop-id">{APP_ID}.desktop</launchable>', metadata)
        self.assertIn(f"<id>{APP_ID}</id>", metadata)
        self.assertEqual(shlex.split(entry["Exec"])[0], "luckycode")
        self.assertTrue(os.access(os.path.join(ROOT, "bin", "luckycode"), os.X_OK))
        self.assertTrue(os.path.isfile(os.path.join(ROOT, "share", "icons", "hicolor", "scalable", "apps",
                                                    entry["Icon"] + ".svg")))

    def test_each_theme_png_has_the_size_of_its_folder(self):
        theme = os.path.join(ROOT, "share", "icons", "hicolor")
        folders = [f for f in sorted(os.listdir(theme)) if f != "scalable"]
        self.assertTrue(folders)
        for folder in folders:
            with self.subTest(folder):
                width, height, pixels = read_png(os.path.join(theme, folder, "apps", desktop_entry()["Icon"] + ".png"))
                self.assertEqual(f"{width}x{height}", folder)
                # Not blank: some pixels opaque, some transparent (the rounded corners).
                alphas = pixels[3::4]
                self.assertEqual((max(alphas), min(alphas)), (255, 0))


    def test_the_readme_is_there_with_every_picture_it_shows(self):
        doc = os.path.join(ROOT, "share", "doc", "luckycode")
        with open(os.path.join(doc, "README.md"), encoding="utf-8") as installed, \
                open(SOURCE_README, encoding="utf-8") as source:
            text = installed.read()
            self.assertEqual(text, source.read())
        pictures = re.findall(r"!\[[^\]]*\]\(([^)\s]+)\)", text)
        self.assertTrue(pictures)
        for picture in pictures:
            with self.subTest(picture):
                self.assertTrue(os.path.isfile(os.path.join(doc, picture)))

    def test_the_manual_page_has_the_section_on_the_hosts(self):
        with gzip.open(os.path.join(ROOT, "share", "man", "man1", "luckycode.1.gz"), "rt", encoding="utf-8") as page:
            lines = page.read().splitlines()
        self.assertIn(".SH ENVIRONMENT", lines)
        for variable in HOST_VARIABLES:
            with self.subTest(variable):
                self.assertIn(f".B {variable}", lines)


class StartedFromTheMenu(unittest.TestCase):
    """Starts the tool the way a desktop does: the Exec line of the entry, with the bin folder on
    PATH and the host variables only where the row says."""

    def setUp(self):
        self.xvfb = xsession.Xvfb()
        self.sim = xsession.PromoSim(ARGS.promo_sim)
        self.tool = None
        self.folder = tempfile.mkdtemp(prefix="luckycode-menu-")

    def tearDown(self):
        if self.tool:
            self.tool.kill()
        self.sim.close()
        self.xvfb.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def launcher(self, exec_line, session_has_hosts, session_lacks=()):
        """A script that runs exec_line as a desktop would, with the hosts in the session's
        environment or not, and without the variables `session_lacks`."""
        script = os.path.join(self.folder, "launch")
        lacking = list(session_lacks) + ([] if session_has_hosts else list(HOST_VARIABLES))
        unset = " ".join(f"-u {v}" for v in lacking)
        with open(script, "w") as out:
            out.write("#!/bin/sh\n"
                      f"PATH={shlex.quote(os.path.join(ROOT, 'bin'))}:$PATH\n"
                      f"exec env {unset} {exec_line}\n")
        os.chmod(script, 0o755)
        return script

    def test_the_entry_starts_the_tool_on_the_live_page_with_its_icon_and_class(self):
        entry = desktop_entry()
        pointed = " ".join(f"{v}={self.sim.host_port}" for v in HOST_VARIABLES)
        rows = [
            # The variables come from the session (e.g. ~/.config/environment.d).
            ("the installed entry, hosts in the session", entry["Exec"], True),
            # The README's edited copy of the entry, which names the hosts itself.
            ("an edited copy of the entry naming the hosts", f"env {pointed} {entry['Exec']}", False),
        ]
        theme = os.path.join(ROOT, "share", "icons", "hicolor")
        theme_icons = {}
        for folder in os.listdir(theme):
            if folder != "scalable":
                width, height, pixels = read_png(os.path.join(theme, folder, "apps", entry["Icon"] + ".png"))
                theme_icons[(width, height)] = pixels
        for name, exec_line, session_has_hosts in rows:
            with self.subTest(name):
                self.tool = xsession.Tool(self.launcher(exec_line, session_has_hosts), self.xvfb, self.sim)
                try:
                    self.check_started_tool(entry, theme_icons)
                finally:
                    # A failed row leaves no window behind for the next one to find.
                    self.tool.kill()
                    self.tool = None

    def test_with_no_host_set_the_notice_names_the_installed_documents(self):
        """Started from the entry in a session without the variables, the notice box says where
        on this machine to read how to set them: the manual page's section and the README's
        installed path."""
        entry = desktop_entry()
        self.tool = xsession.Tool(self.launcher(entry["Exec"], False), self.xvfb, self.sim)
        readme = os.path.realpath(os.path.join(ROOT, "share", "doc", "luckycode", "README.md"))
        self.assertTrue(os.path.isfile(readme))
        expected = (f"做法见 man luckycode 的 ENVIRONMENT 一节，或 {readme} 的 “Pointing the tool at a "
                    "service” 一节。")
        # The line is in the box before the window shows; the copy that reads it may come late.
        xsession.wait_for(lambda: expected in (self.tool.notice_text() or ""), 20, 0.5)
        self.assertIn(expected, self.tool.notice_text() or "")

    def test_started_as_root_it_shows_its_window_or_says_what_to_do(self):
        """As root, the browser's sandbox cannot run: with the session leaving it on, a message box
        says why the tool does not start and what to do, no browser process starts, and the tool
        ends with status 1 once the box is closed; with the session turning it off
        (QTWEBENGINE_DISABLE_SANDBOX=1) the window opens on the live page."""
        if os.geteuid() != 0:
            self.skipTest("the start as root needs root (or root in a user namespace)")
        entry = desktop_entry()
        message = "luckycode 不能以 root 身份启动"
        rows = [
            ("the session leaves the sandbox on", ("QTWEBENGINE_DISABLE_SANDBOX",), True),
            ("the session turns the sandbox off", (), False),
        ]
        for name, lacking, refused in rows:
            with self.subTest(name):
                wanted = (lambda title, geometry: message in title) if refused else None
                self.tool = xsession.Tool(self.launcher(entry["Exec"], True, lacking), self.xvfb, self.sim,
                                          wanted=wanted)
                try:
                    if refused:
                        self.assertEqual(self.tool.title(), message)
                        self.assertEqual([p for p in self.tool.descendants() if p.startswith("QtWebEngine")], [])
                        self.tool.key("Return")
                        self.assertEqual(self.tool.wait_exit(10), 1)
                        self.assertIn("set QTWEBENGINE_DISABLE_SANDBOX=1", self.tool.stderr_text())
                    else:
                        self.assertTrue(xsession.wait_for(
                            lambda: xsession.live_page_shown(self.tool.window, xsession.BROWSER_ORIGIN), 30))
                finally:
                    self.tool.kill()
                    self.tool = None

    def check_started_tool(self, entry, theme_icons):
        shown = xsession.wait_for(lambda: xsession.live_page_shown(self.tool.window, xsession.BROWSER_ORIGIN), 30)
        self.assertTrue(shown, "the live page was not shown")
        self.assertEqual(self.tool.window.get_wm_class(), ("luckycode", entry["StartupWMClass"]))
        icons = window_icons(self.tool)
        self.assertEqual(sorted(icons), sorted(theme_icons))
        for size, pixels in sorted(theme_icons.items()):
            # Qt keeps the icon premultiplied: a half-transparent pixel comes back a step off.
            off = max(abs(a - b) for a, b in zip(icons[size], pixels))
            self.assertLessEqual(off, 2, f"the window's {size} icon is not the theme's")
        self.tool.close_window()
        self.assertEqual(self.tool.wait_exit(10), 0)
        self.assertEqual(self.tool.errors(), [])


def main():
    global ARGS, ROOT
    parser = argparse.ArgumentParser()
    parser.add_argument("--promo-sim", required=True)
    where = parser.add_mutually_exclusive_group(required=True)
    where.add_argument("--root", help="an installed /usr tree")
    where.add_argument("--build-dir", help="a build to install into a temporary folder first")
    ARGS, rest = parser.parse_known_args()
    temporary = None
    if ARGS.build_dir:
        temporary = tempfile.mkdtemp(prefix="luckycode-install-")
        ROOT = os.path.join(temporary, "usr")
        subprocess.run(["cmake", "--install", ARGS.build_dir, "--prefix", ROOT], check=True,
                       stdout=subprocess.DEVNULL)
    else:
        ROOT = os.path.abspath(ARGS.root)
    try:
        program = unittest.main(argv=[sys.argv[0], *rest], verbosity=2, exit=False)
    finally:
        if temporary:
            shutil.rmtree(temporary, ignore_errors=True)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
