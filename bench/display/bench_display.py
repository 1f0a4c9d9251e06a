"""bench/display: the real luckycode and promo-sim executables on an Xvfb display, driven
through the window as a user drives it (paste the codes, set the pace, press "兑换抽奖机会").

Against a plain libcurl loop making the same requests to the same promo-sim: time per code and
CPU time per code of all the tool's processes (its QtWebEngineProcess children included), with
the draw after each code off and on, and the CPU share of a run waiting at pace 1000 ms.
Against a bare web view (one window, one QWebEngineView of the tool's browser size on the same
live page): time from process start to the live page drawn in the shown window, and the PSS of
all processes once the page has loaded; then the PSS growth over a 10,000-code run.

The tool is watched from outside only: promo-sim's request log tells when a run has ended, the X
display when the window shows the page, /proc what the processes cost. Prints rows of the
bench table (bench/BenchTable.h's format)."""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "e2e"))
import xsession  # noqa: E402
from Xlib import X  # noqa: E402

EXCHANGE = "/cf/a20140424cfplive/exchange.php"
DRAW = "/ams/ame/ame.php"
SIGN_IN = "/radu/s5/login"
LIVE_PAGE = "/radu/s5/live.html"

RUN_CODES = 1000
LONG_RUN_CODES = 10000
STARTS = 5
SETTLE_SECONDS = 3.0
PACED_WINDOW_SECONDS = 8.0

# The account field of the live page's sign-in form, as the page lays it out in the browser.
USERNAME_FIELD = (xsession.BROWSER_ORIGIN[0] + 140, xsession.BROWSER_ORIGIN[1] + 126)

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def row(metric, measured, baseline, unit, goal, met):
    """One row as bench/BenchTable.h's BenchRow prints it."""
    def figure(value):
        if value != 0 and (abs(value) < 0.01 or abs(value) >= 1e6):
            return f"{value:.3g} {unit}"
        return f"{value:.3f} {unit}"
    ratio = measured / baseline if baseline else 0
    verdict = "-" if not goal else ("yes" if met else "no")
    print(f"| display | {metric} | {figure(measured)} | {figure(baseline)} | {ratio:.4g} | {goal} | {verdict} |",
          flush=True)


# --- processes ---------------------------------------------------------------------------------

def process_tree(pid):
    """`pid` and every process below it."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            parents.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            continue
    tree, queue = [], [pid]
    while queue:
        current = queue.pop()
        tree.append(current)
        queue.extend(parents.get(current, []))
    return tree


def cpu_seconds(pid):
    """User and system time of the tree under `pid`, reaped children included."""
    total = 0
    for member in process_tree(pid):
        try:
            with open(f"/proc/{member}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        # utime, stime, cutime, cstime: fields 14 to 17 of the line.
        total += sum(int(value) for value in fields[11:15])
    return total / CLOCK_TICKS


def pss_bytes(pid):
    total = 0
    for member in process_tree(pid):
        try:
            with open(f"/proc/{member}/smaps_rollup") as rollup:
                for line in rollup:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1]) * 1024
                        break
        except OSError:
            continue
    return total


def end_tree(process):
    members = process_tree(process.pid)
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    for member in members[1:]:
        try:
            os.kill(member, 9)
        except OSError:
            pass


# --- the X display -----------------------------------------------------------------------------

def window_of(d, pid):
    """The shown top-level window of process `pid`, at least the browser's size."""
    pid_atom = d.intern_atom("_NET_WM_PID")
    for window in d.screen().root.query_tree().children:
        try:
            owner = window.get_full_property(pid_atom, X.AnyPropertyType)
            if not owner or owner.value[0] != pid:
                continue
            if window.get_attributes().map_state != X.IsViewable:
                continue
            geometry = window.get_geometry()
            if geometry.width >= 384 and geometry.height >= 295:
                return window
        except Exception:
            continue
    return None


def browser_env(xvfb, host_port, extra=None):
    env = dict(os.environ)
    env.pop("QT_QPA_PLATFORM", None)
    env.update(DISPLAY=xvfb.name, QTWEBENGINE_DISABLE_SANDBOX="1",
               QTWEBENGINE_CHROMIUM_FLAGS=xsession.BROWSER_FLAGS,
               LUCKYCODE_PROMOTION_HOST=host_port, LUCKYCODE_ACTIVITY_HOST=host_port,
               LUCKYCODE_DRAW_HOST=host_port)
    env.update(extra or {})
    return env


def start_until_page_shown(xvfb, argv, env, origin):
    """Starts `argv` and polls the display until its window shows the live page. Gives the
    seconds from the start and the process."""
    started = time.monotonic()
    process = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while time.monotonic() - started < 60:
        window = window_of(xvfb.display, process.pid)
        if window and xsession.live_page_shown(window, origin):
            return time.monotonic() - started, process
        time.sleep(0.01)
    end_tree(process)
    raise RuntimeError(f"{argv[0]} did not show the live page")


class Clipboard:
    """The X clipboard holding `text`, served by xclip until closed."""

    def __init__(self, xvfb, text):
        self.process = subprocess.Popen(["xclip", "-selection", "clipboard", "-quiet"],
                                        stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, env=dict(os.environ, DISPLAY=xvfb.name))
        self.process.stdin.write(text.encode())
        self.process.stdin.close()
        atom = xvfb.display.intern_atom("CLIPBOARD")
        if not xsession.wait_for(lambda: xvfb.display.get_selection_owner(atom) != X.NONE, 10):
            raise RuntimeError("xclip did not take the clipboard")

    def close(self):
        self.process.terminate()
        self.process.wait(5)


# --- driving the window ------------------------------------------------------------------------

class Session:
    """promo-sim and the tool on the display, the tool signed in through the page."""

    def __init__(self, args, xvfb, sim, extra_env=None):
        self.xvfb = xvfb
        self.sim = sim
        self.tool = xsession.Tool(args.luckycode, xvfb, sim, extra_env=extra_env)
        self.draw_ticked = True  # the layout's initial state
        self.sign_in()

    def sign_in(self):
        tool = self.tool
        if not xsession.wait_for(lambda: self.sim.requests_to(LIVE_PAGE), 30):
            raise RuntimeError("the browser did not ask for the live page")
        if not xsession.wait_for(lambda: xsession.live_page_shown(tool.window, xsession.BROWSER_ORIGIN), 30):
            raise RuntimeError("the live page was not drawn")
        tool.click(USERNAME_FIELD)
        for ch in "bench":
            tool.key(ch)
        tool.key("Tab")
        for ch in "pw":
            tool.key(ch)
        tool.key("Return")
        def page_after_sign_in():
            paths = [(r["method"], r["path"]) for r in self.sim.log()]
            return ("POST", SIGN_IN) in paths and ("GET", LIVE_PAGE) in paths[paths.index(("POST", SIGN_IN)):]
        if not xsession.wait_for(page_after_sign_in, 20):
            raise RuntimeError("the sign-in through the page did not reach promo-sim")
        if not xsession.wait_for(lambda: xsession.live_page_shown(tool.window, xsession.BROWSER_ORIGIN), 30):
            raise RuntimeError("the live page was not drawn after the sign-in")

    def prepare(self, codes, pace, draw):
        """Pastes `codes` into the code list, sets the pace and the draw check box, and waits
        until the tool has handled all that. The clipboard stays served until finish()."""
        self.clipboard = Clipboard(self.xvfb, "\n".join(codes))
        self.tool.click(xsession.CODE_LIST_BOX)
        self.tool.key("a", ("Control_L",))
        self.tool.key("v", ("Control_L",))
        self.tool.replace_text(xsession.SPEED_BOX, str(pace))
        if draw != self.draw_ticked:
            self.tool.click(xsession.DRAW_WHILE_REDEEMING_CHECK)
            self.draw_ticked = draw
        # The paste's cost is not the run's.
        wait_idle(self.tool.process.pid)

    def finish(self):
        self.clipboard.close()

    def run(self, codes, draw):
        """Pastes `codes`, runs them at pace 0 and waits for the last answer. Gives the seconds
        per code (promo-sim's clock) and the CPU seconds per code of the tool's processes."""
        self.prepare(codes, 0, draw)
        mark = len(self.sim.log())
        cpu_before = cpu_seconds(self.tool.process.pid)
        self.tool.click(xsession.EXCHANGE_BUTTON)
        expected = len(codes) * (2 if draw else 1)
        log = wait_for_requests(self.sim, mark, expected, 5 + len(codes) * 0.1)
        cpu = cpu_seconds(self.tool.process.pid) - cpu_before
        self.finish()
        return seconds_per_code(log, len(codes)), cpu / len(codes)

    def paced_cpu_share(self, codes):
        """CPU seconds and wall seconds of the tool's processes while a run waits at pace 1000."""
        self.prepare(codes, 1000, True)
        mark = len(self.sim.log())
        self.tool.click(xsession.EXCHANGE_BUTTON)
        # The run is under way once its first request is in.
        wait_for_requests(self.sim, mark, 1, 10)
        cpu_before = cpu_seconds(self.tool.process.pid)
        wall_before = time.monotonic()
        time.sleep(PACED_WINDOW_SECONDS)
        cpu = cpu_seconds(self.tool.process.pid) - cpu_before
        wall = time.monotonic() - wall_before
        done = len([r for r in self.sim.log()[mark:] if r["path"] == EXCHANGE])
        self.tool.click(xsession.STOP_BUTTON)
        self.finish()
        if done >= len(codes):
            raise RuntimeError("the paced run ended inside the measured window")
        return cpu, wall

    def pss(self):
        return pss_bytes(self.tool.process.pid)

    def close(self):
        self.tool.close_window()
        if self.tool.wait_exit(10) is None:
            end_tree(self.tool.process)
        self.tool.kill()


def wait_idle(pid, timeout=30):
    """Waits until the tree under `pid` has used no CPU for half a second."""
    deadline = time.monotonic() + timeout
    previous = cpu_seconds(pid)
    while time.monotonic() < deadline:
        time.sleep(0.5)
        current = cpu_seconds(pid)
        if current == previous:
            return
        previous = current
    raise RuntimeError("the tool did not come to rest")


def wait_for_requests(sim, mark, count, timeout):
    """promo-sim's log after `mark` once it holds `count` redemptions and draws."""
    deadline = time.monotonic() + timeout
    while True:
        log = sim.log()[mark:]
        if len([r for r in log if r["path"] in (EXCHANGE, DRAW)]) >= count:
            return log
        if time.monotonic() > deadline:
            raise RuntimeError(f"the run did not end: {len(log)} of {count} requests")
        time.sleep(1)


def seconds_per_code(log, codes):
    """From the first redemption to the last, by promo-sim's clock: codes - 1 whole codes."""
    times = [r["timeMs"] for r in log if r["path"] == EXCHANGE]
    return (times[-1] - times[0]) / 1000 / (codes - 1)


def make_codes(prefix, count):
    return [f"{prefix}{i:05d}" for i in range(count)]


# --- the plain libcurl loop --------------------------------------------------------------------

def header_lines(request):
    """The header lines the tool sent, as libcurl takes them (it sets Host and the length)."""
    return [f"{name}: {value}" for name, value in request["headers"]
            if name.lower() not in ("host", "content-length")]


def loop_run(args, sim, codes, exchange, draw):
    """The libcurl loop over `codes` with the tool's header lines; `draw` is the tool's draw
    request to repeat after each code, or None. Gives seconds and CPU seconds per code."""
    with tempfile.NamedTemporaryFile("w", suffix=".codes") as code_file:
        code_file.write("\n".join(codes) + "\n")
        code_file.flush()
        argv = [args.curl_loop, sim.host_port, code_file.name]
        for line in header_lines(exchange):
            argv += ["-H", line]
        if draw:
            argv += ["--draw", draw["target"], draw["body"]]
            for line in header_lines(draw):
                argv += ["-D", line]
        mark = len(sim.log())
        said = subprocess.run(argv, check=True, capture_output=True, text=True).stdout
    cpu = float(said.split()[1])
    log = sim.log()[mark:]
    if len([r for r in log if r["path"] == EXCHANGE]) != len(codes):
        raise RuntimeError("the libcurl loop did not make every request")
    return seconds_per_code(log, len(codes)), cpu / len(codes)


# --- the benches -------------------------------------------------------------------------------

def per_code_rows(args, xvfb):
    prefixes = {"tool_off": "A", "tool_on": "B", "loop_off": "C", "loop_on": "D", "gl_off": "E",
                "paced": "F"}
    codes = {name: make_codes(prefix, RUN_CODES) for name, prefix in prefixes.items()}
    codes["paced"] = codes["paced"][:12]
    all_codes = [code for batch in codes.values() for code in batch]
    sim = xsession.PromoSim(args.promo_sim, "--min-interval", "0", "--codes", ",".join(all_codes))
    try:
        session = Session(args, xvfb, sim)
        try:
            tool_off = session.run(codes["tool_off"], draw=False)
            tool_on = session.run(codes["tool_on"], draw=True)
            exchange = next(r for r in sim.log() if r["path"] == EXCHANGE)
            draw = next(r for r in sim.log() if r["path"] == DRAW)
            loop_off = loop_run(args, sim, codes["loop_off"], exchange, None)
            loop_on = loop_run(args, sim, codes["loop_on"], exchange, draw)
            paced_cpu, paced_wall = session.paced_cpu_share(codes["paced"])
        finally:
            session.close()
        session = Session(args, xvfb, sim, {"LUCKYCODE_SOFTWARE_DRAWING": "0"})
        try:
            gl_off = session.run(codes["gl_off"], draw=False)
        finally:
            session.close()
    finally:
        sim.close()

    for label, tool, loop in (("draw off", tool_off, loop_off), ("draw on", tool_on, loop_on)):
        row(f"time per code, 1,000 codes, pace 0, {label}, through the window vs plain libcurl loop",
            tool[0] * 1e3, loop[0] * 1e3, "ms", "<= 1.2", tool[0] / loop[0] <= 1.2)
    for label, tool, loop in (("draw off", tool_off, loop_off), ("draw on", tool_on, loop_on)):
        row(f"CPU per code of all the tool's processes, {label}, vs the loop's",
            tool[1] * 1e3, loop[1] * 1e3, "ms", "<= 2", tool[1] / loop[1] <= 2)
    row("time per code, draw off, drawn through OpenGL (LUCKYCODE_SOFTWARE_DRAWING=0), vs the loop",
        gl_off[0] * 1e3, loop_off[0] * 1e3, "ms", "", False)
    row("CPU per code, draw off, drawn through OpenGL (LUCKYCODE_SOFTWARE_DRAWING=0), vs the loop's",
        gl_off[1] * 1e3, loop_off[1] * 1e3, "ms", "", False)
    row(f"CPU of all the tool's processes while a run waits at pace 1000 ms, {PACED_WINDOW_SECONDS:.0f} s",
        paced_cpu * 1e3, paced_wall * 1e3, "ms", "< 0.01", paced_cpu / paced_wall < 0.01)


def start_up_rows(args, xvfb):
    sim = xsession.PromoSim(args.promo_sim)
    times = {"tool": [], "bare": []}
    memory = {"tool": [], "bare": []}
    try:
        env = browser_env(xvfb, sim.host_port)
        programs = {"tool": ([args.luckycode], xsession.BROWSER_ORIGIN), "bare": ([args.webview], (0, 0))}
        for _ in range(STARTS):
            for name, (argv, origin) in programs.items():
                seconds, process = start_until_page_shown(xvfb, argv, env, origin)
                time.sleep(SETTLE_SECONDS)
                memory[name].append(pss_bytes(process.pid))
                times[name].append(seconds)
                end_tree(process)
    finally:
        sim.close()
    tool, bare = statistics.median(times["tool"]), statistics.median(times["bare"])
    row(f"start to live page shown, median of {STARTS}, vs a bare web view", tool, bare, "s", "<= 1.05",
        tool / bare <= 1.05)
    tool, bare = statistics.median(memory["tool"]) / 2**20, statistics.median(memory["bare"]) / 2**20
    row("PSS of all processes once the page has loaded, vs a bare web view", tool, bare, "MB", "<= 1.05",
        tool / bare <= 1.05)


def long_run_row(args, xvfb):
    codes = make_codes("L", LONG_RUN_CODES)
    sim = xsession.PromoSim(args.promo_sim, "--min-interval", "0", "--codes", ",".join(codes))
    try:
        session = Session(args, xvfb, sim)
        try:
            time.sleep(SETTLE_SECONDS)
            before = session.pss()
            session.run(codes, draw=True)
            time.sleep(SETTLE_SECONDS)
            growth = (session.pss() - before) / 2**20
        finally:
            session.close()
    finally:
        sim.close()
    row(f"PSS growth of all processes over {LONG_RUN_CODES:,} codes, draw on ({2 * LONG_RUN_CODES:,} notice lines)",
        growth, 20, "MB", "<= 20 MB", growth <= 20)


def main():
    parser = argparse.ArgumentParser()
    for name in ("--luckycode", "--promo-sim", "--webview", "--curl-loop"):
        parser.add_argument(name, required=True)
    parser.add_argument("--only", choices=("per-code", "start-up", "long-run"))
    args = parser.parse_args()
    xvfb = xsession.Xvfb()
    try:
        print("| bench | metric | measured | baseline | ratio | goal | met |")
        print("|---|---|---|---|---|---|---|", flush=True)
        if args.only in (None, "per-code"):
            per_code_rows(args, xvfb)
        if args.only in (None, "start-up"):
            start_up_rows(args, xvfb)
        if args.only in (None, "long-run"):
            long_run_row(args, xvfb)
    finally:
        xvfb.close()


if __name__ == "__main__":
    main()
