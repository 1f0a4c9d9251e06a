"""The real tool killed with SIGKILL at random moments of a long run against promo-sim's site,
each time started again, signed in again as the same user, resumed from its progress file
through the "选项" menu and the open dialog, and its exchange button pressed again. The kills
fall in the pace between codes, during a redemption request, during a draw, during a
too-frequent countdown and during a sign-in wait, and while a request the service acted on
waits for an answer that never comes; "自动重试" is on and off by turns. After the last kill the
run goes to its end. Then every code of the list is redeemed exactly once at the service, for
the one account, and the progress file has a redeemed or maybe-redeemed answer for each code
and never "已拒绝".

LUCKYCODE_KILL_COUNT gives the number of kills (default 20), LUCKYCODE_KILL_SEED the random
sequence (random unless given; printed at the start so that a failure can be replayed)."""
import collections
import csv
import io
import json
import os
import random
import re
import shutil
import string
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

import xsession
from site_steps import DOMAIN, DRAW, EXCHANGE, FRAME_USER_NAME, LIVE, NAMES, SIGN_IN_FRAME, SiteSteps, cookie

ARGS = None
DEFAULT_COUNT = 20
USER = "alice"  # the name SiteSteps.sign_in types
LATENCY_MS = 250
TOO_FREQUENT_EVERY = 4
RETRY_AFTER_S = 1
EXPIRE_AFTER = 5

# The "选项" link, and the entries of the menu it opens, in order.

SCENARIOS = ("pace", "request", "draw", "too frequent", "sign-in wait")
DONE = ("兑换成功", "已拒绝")
RESUME_LINE = re.compile(r"从进度文件继续：已完成 (\d+) 个码，还剩 (\d+) 个")
END_LINE = re.compile(r"兑换结束：成功 (\d+)，已拒绝 (\d+)，未兑换 (\d+)(?:，可能已兑换 (\d+))?")
RUN_PROGRESS = re.compile(r" — \d+/\d+，约 ")


def account_of(user):
    """promo-sim's account number for `user`: FNV-1a 64 of its bytes modulo 10^10."""
    value = 0xCBF29CE484222325
    for byte in user.encode("utf-8"):
        value = ((value ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return f"o{value % 10 ** 10:010d}"


def shown_account(user):
    """The account as the tool shows and records it: the number, without the "o" and its zeros."""
    return str(int(account_of(user)[1:]))


def plan(seed, count):
    """The codes and the kills, drawn up front so that one seed always gives the same run."""
    rng = random.Random(seed)
    alphabet = string.ascii_uppercase + string.digits
    codes = []
    while len(codes) < min(60, 40 + count):
        code = "".join(rng.choice(alphabet) for _ in range(6))
        if code not in codes:
            codes.append(code)
    scenarios = []
    while len(scenarios) < count:
        block = list(SCENARIOS)
        rng.shuffle(block)
        scenarios += block
    kills = []
    for number in range(count):
        scenario = scenarios[number]
        kills.append(dict(
            number=number,
            scenario=scenario,
            # Waits that need it have it on; the others alternate.
            auto_retry=scenario in ("too frequent", "sign-in wait") or number % 2 == 0,
            pace=rng.randint(100, 300),
            # Codes redeemed in this start before the moment's clock starts.
            redeemed_first=rng.choice([0, 1, 2]) if scenario in ("request", "draw") else rng.choice([1, 2]),
            # Where in the moment's window the kill falls, as a share of it.
            share=rng.random(),
        ))
    final = dict(pace=rng.randint(100, 300))
    return codes, kills, final


def read_rows(path):
    """The progress file's rows as dicts, a last row without its line end left out."""
    try:
        with open(path, "rb") as stream:
            data = stream.read()
    except FileNotFoundError:
        return []
    text = data.decode("utf-8-sig", errors="replace")
    if not text.endswith("\r\n"):
        text = text[:text.rfind("\r\n") + 2] if "\r\n" in text else ""
    rows = list(csv.reader(io.StringIO(text, newline="")))
    if not rows:
        return []
    header = rows[0]
    return [dict(zip(header, row)) for row in rows[1:]]


def outcome_is(row, name):
    return row["结果"] == name or row["结果"].startswith(name + "（")


def progress_summary(rows):
    """The codes listed, in order, and those done (redeemed or refused, with no request sent
    after it unanswered), as a resume ought to count them."""
    listed = []
    for row in rows:
        if row["事件"] == "列表" and row["幸运码"] not in listed:
            listed.append(row["幸运码"])
    done = set()
    for row in rows:
        if row["事件"] == "兑换" and any(outcome_is(row, name) for name in DONE):
            done.add(row["幸运码"])
    return listed, [code for code in listed if code not in done]


class KillAndResume(SiteSteps, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.xvfb = xsession.Xvfb()

    @classmethod
    def tearDownClass(cls):
        cls.xvfb.close()

    def setUp(self):
        self.tool = None
        self.sim = None
        self.folder = tempfile.mkdtemp(prefix="luckycode-kill-")
        self.path = os.path.join(self.folder, "progress.csv")

    def tearDown(self):
        if self.tool:
            self.tool.kill()
        if self.sim:
            self.sim.close()
        # LUCKYCODE_KILL_KEEP keeps the progress file to look at.
        if os.environ.get("LUCKYCODE_KILL_KEEP"):
            print(f"progress file kept: {self.path}", file=sys.stderr, flush=True)
        else:
            shutil.rmtree(self.folder, ignore_errors=True)

    def host(self, name):
        return f"{name}.{DOMAIN}:{self.sim.host_port.split(':')[1]}"

    def redeemed(self):
        with urllib.request.urlopen(f"http://{self.sim.host_port}/__sim/redeemed", timeout=5) as answer:
            return json.loads(answer.read().decode("utf-8"))

    def rows(self):
        return read_rows(self.path)

    def test_killed_and_resumed_until_every_code_is_redeemed_once(self):
        env_seed = os.environ.get("LUCKYCODE_KILL_SEED")
        seed = int(env_seed) if env_seed else random.SystemRandom().randrange(1 << 31)
        count = int(os.environ.get("LUCKYCODE_KILL_COUNT", DEFAULT_COUNT))
        codes, kills, final = plan(seed, count)
        # The second code's first request is acted on and never answered: a kill while the tool
        # waits for it leaves a code redeemed that the file does not know of.
        self.silent_code = codes[1]
        print(f"seed {seed} (LUCKYCODE_KILL_SEED), {count} kills, {len(codes)} codes, "
              f"silent code {self.silent_code}", file=sys.stderr, flush=True)
        self.sim = xsession.PromoSim(ARGS.promo_sim, "--site-domain", DOMAIN, "--min-interval", "0",
                                     "--codes", ",".join(codes), "--latency", str(LATENCY_MS),
                                     "--too-frequent-every", str(TOO_FREQUENT_EVERY),
                                     "--retry-after", str(RETRY_AFTER_S), "--expire-after", str(EXPIRE_AFTER),
                                     "--handled-no-answer-once", self.silent_code)
        self.codes = codes
        started = time.monotonic()
        for kill in kills:
            # The last kill waits for the silent code if no kill met it yet: the final run
            # would wait a minute for its answer.
            if kill["number"] == count - 1 and not self.silent_code_met():
                kill = dict(kill, scenario="silent request", auto_retry=False)
            self.start_and_kill(kill)
        self.run_to_the_end(final)
        print(f"  {count} kills and the final run took {time.monotonic() - started:.1f} s",
              file=sys.stderr, flush=True)
        self.check_service_and_file()

    def silent_code_met(self):
        return any(r["事件"] == "发送" and r["幸运码"] == self.silent_code for r in self.rows())

    # -- one start of the tool ------------------------------------------------------------

    def start(self, auto_retry, pace, draw, first):
        """Starts the tool, signs in, sets the options and resumes (the first time: types the
        codes and saves the progress); gives the codes the resume left."""
        self.tool = xsession.Tool(ARGS.luckycode, self.xvfb, self.sim,
                                  hosts=(self.host("www"), self.host("act"), self.host("draw")))
        self.sign_in_again()
        self.tool.replace_text(xsession.SPEED_BOX, str(pace))
        if not draw:
            # Ticked whenever the window opens.
            self.tool.click(xsession.DRAW_WHILE_REDEEMING_CHECK)
        if auto_retry:
            self.choose("自动重试")
            self.assertTrue(xsession.wait_for(lambda: "[自动重试]" in self.tool.title(), 10),
                            f"auto-retry not on; title {self.tool.title()!r}")
        if first:
            self.tool.replace_text(xsession.CODE_LIST_BOX, "\n".join(self.codes))
            self.choose("保存进度到文件…")
            self.accept_dialog("保存进度到文件")
            self.wait_notice(lambda text: "进度保存到 " + self.path in text, "the save line")
            return list(self.codes)
        return self.resume()

    def sign_in_again(self):
        """Signs in as USER through the live page's frame; waits until the window's title shows
        the account, which the tool reads from the cookies it was given."""
        known = {cookie(r, "skey") for r in self.requests(LIVE, self.host("www"))}
        for attempt in range(4):
            posted = self.sign_in(FRAME_USER_NAME)
            # The page reloads itself with the new session once the form was taken. In a sign-in
            # wait the tool reloads the page, and a click on the page still shown before the new
            # one is drawn loses the name: the form then goes with the password as the name.
            taken = f"username={USER}&password=" in posted["body"] and not posted["body"].endswith("password=")
            reloaded = taken and xsession.wait_for(
                lambda: [r for r in self.requests(LIVE, self.host("www"))
                         if cookie(r, "skey") and cookie(r, "skey") not in known], 15, 0.2)
            if reloaded:
                break
            print(f"    sign-in {attempt + 1} not taken: {posted['body']!r}", file=sys.stderr, flush=True)
        else:
            self.fail("the sign-in was not taken four times")
        account = shown_account(USER)
        self.assertTrue(xsession.wait_for(lambda: f"帐号 {account}" in self.tool.title(), 30),
                        f"the title does not show {account}: {self.tool.title()!r}")
        # The signed-in page has loaded: a later request of the sign-in frame is a sign-in wait.
        self.frames_seen = len(self.requests(SIGN_IN_FRAME))

    def choose(self, entry):
        """Opens the "选项" menu with its link and clicks `entry` in the popup."""
        menu = xsession.choose_option(self.tool, entry)
        self.assertIsNotNone(menu, "the options menu did not open")
        self.assertTrue(xsession.wait_for(lambda: not self.viewable(menu), 5), "the options menu stayed open")

    @staticmethod
    def viewable(window):
        return xsession.viewable(window)

    def accept_dialog(self, title):
        """Types the progress file's path into the file dialog titled `title` and presses Return."""
        dialog = xsession.wait_for(lambda: self.tool.window_titled(title), 20)
        self.assertIsNotNone(dialog, f"the dialog {title} did not open")
        # What a window manager does with a new window: the keys go to it. The file name field
        # has the dialog's focus when it opens.
        self.tool.d.set_input_focus(dialog, xsession.X.RevertToParent, xsession.X.CurrentTime)
        self.tool.d.sync()
        self.tool.type_text(self.path)
        for _ in range(3):
            self.tool.key("Return")
            if xsession.wait_for(lambda: self.tool.window_titled(title) is None, 5):
                return
        self.fail(f"the dialog {title} did not take {self.path}")

    def wait_notice(self, found, what, timeout=15):
        text = xsession.wait_for(lambda: (lambda t: t if t and found(t) else None)(self.tool.notice_text()),
                                 timeout, 0.3)
        self.assertTrue(text, f"{what} is not in the notice box: {self.tool.notice_text()!r}")
        return text

    def resume(self):
        """Resumes from the file through the menu; checks the resume line's figures and the code
        box against the file; gives the codes left."""
        listed, left = progress_summary(self.rows())
        self.choose("从进度文件继续…")
        self.accept_dialog("从进度文件继续")
        text = self.wait_notice(lambda t: RESUME_LINE.search(t), "the resume line")
        done_count, left_count = map(int, RESUME_LINE.findall(text)[-1])
        self.assertEqual((done_count, left_count), (len(listed) - len(left), len(left)),
                         f"the resume line against the file's rows:\n{self.file_text()}")
        box = self.tool.copied_text(xsession.CODE_LIST_BOX) or ""
        self.assertEqual(box.split(), left, "the code box after the resume")
        return left

    def start_and_kill(self, kill):
        print(kill, file=sys.stderr, flush=True)
        scenario = kill["scenario"]
        first = not os.path.exists(self.path)
        left = self.start(kill["auto_retry"], kill["pace"], draw=scenario != "pace", first=first)
        # A list too short for the moment asked for gets the kill during its first request, and
        # an empty one while the window waits.
        redeemed_first = kill["redeemed_first"]
        needed = {"sign-in wait": EXPIRE_AFTER + 1, "too frequent": TOO_FREQUENT_EVERY}.get(scenario, redeemed_first + 1)
        if scenario != "silent request" and len(left) < needed:
            scenario, redeemed_first = ("request", 0) if left else ("idle", 0)
        rows_before = len(self.rows())
        draws_before = len(self.requests(DRAW))
        started = time.monotonic()
        if left:
            self.tool.click(xsession.EXCHANGE_BUTTON)
        landed = self.wait_for_moment(scenario, redeemed_first, kill, rows_before, draws_before)
        self.assertIsNone(self.tool.process.poll(), f"the tool ended by itself: {self.report()}")
        self.tool.process.kill()
        self.tool.process.wait()
        errors = self.tool.errors()
        self.tool.kill()
        self.tool = None
        self.assertEqual(errors, [], "the tool's stderr")
        rows = self.rows()
        last = rows[-1] if rows else {}
        print(f"  killed {time.monotonic() - started:.2f} s after the press, {landed}; last row "
              f"{last.get('事件')} {last.get('幸运码')} {last.get('结果')}", file=sys.stderr, flush=True)

    def new_rows(self, rows_before):
        return self.rows()[rows_before:]

    def wait_for_moment(self, scenario, redeemed_first, kill, rows_before, draws_before):
        """Waits until the moment of `scenario` begins, then for the share of its window the kill
        has; gives what the kill fell in."""
        def redeemed_rows():
            return [r for r in self.new_rows(rows_before) if r["事件"] == "兑换" and outcome_is(r, "兑换成功")]

        # Only the silent code's first request goes unanswered.
        silent_before = any(r["事件"] == "发送" and r["幸运码"] == self.silent_code for r in self.rows()[:rows_before])

        def silent_waiting():
            if silent_before:
                return False
            rows = self.new_rows(rows_before)
            return any(r["事件"] == "发送" and r["幸运码"] == self.silent_code for r in rows) and not any(
                r["事件"] == "兑换" and r["幸运码"] == self.silent_code for r in rows)

        self.signs_in_when_asked = scenario != "sign-in wait"
        if scenario == "idle":
            time.sleep(kill["share"])  # the random moment itself
            return "idle, nothing left"
        if scenario == "silent request":
            self.wait_until(silent_waiting, 60, "the silent code's request")
        elif scenario == "pace":
            self.wait_until(lambda: len(redeemed_rows()) >= redeemed_first, 40, "codes redeemed", silent_waiting)
        elif scenario == "request":
            # The file's last row a request on its way: a resend after "too frequent" counts too.
            self.wait_until(lambda: len(redeemed_rows()) >= redeemed_first and (lambda rows: rows and rows[-1]["事件"] == "发送")(
                self.new_rows(rows_before)), 40, "a request on its way", silent_waiting)
        elif scenario == "draw":
            self.wait_until(lambda: len(redeemed_rows()) >= redeemed_first + 1, 40, "a code redeemed", silent_waiting)
            if not silent_waiting():
                self.wait_until(lambda: len(self.requests(DRAW)) > draws_before, 10, "its draw")
        elif scenario == "too frequent":
            self.wait_until(lambda: any(r["事件"] == "兑换" and outcome_is(r, "操作频繁")
                                        for r in self.new_rows(rows_before)), 40, "a too-frequent answer",
                            silent_waiting)
        elif scenario == "sign-in wait":
            self.wait_until(lambda: len(self.requests(SIGN_IN_FRAME)) > self.frames_seen, 60, "a sign-in wait",
                            silent_waiting)
        if silent_waiting():
            # Acted on once the latency passed; the answer never comes.
            self.wait_until(lambda: any(r["code"] == self.silent_code for r in self.redeemed()), 5,
                            "the silent code redeemed", allow_timeout=True)
            scenario = "silent request"
        window_s = {"pace": kill["pace"] * 0.8 / 1000, "request": LATENCY_MS * 0.8 / 1000,
                    "draw": LATENCY_MS * 0.6 / 1000, "too frequent": RETRY_AFTER_S * 0.9,
                    "sign-in wait": 2.0, "silent request": 1.5}[scenario]
        # The random moment itself, not a wait for a condition.
        time.sleep(kill["share"] * window_s)
        return f"in the {scenario} ({kill['share'] * window_s:.3f} s into it)"

    def wait_until(self, condition, timeout, what, stop_early=None, allow_timeout=False):
        """Waits for `condition`, signing in again when the run waits for a sign-in it was not
        meant to be killed in, and ending early when `stop_early` holds."""
        deadline = time.monotonic() + timeout
        log_looked_at = time.monotonic()
        while time.monotonic() < deadline:
            if condition() or (stop_early and stop_early()):
                return
            self.assertIsNone(self.tool.process.poll(), f"the tool ended by itself: {self.report()}")
            # The service's whole log is read, so less often than the file.
            if self.signs_in_when_asked and time.monotonic() - log_looked_at > 0.3:
                log_looked_at = time.monotonic()
                if len(self.requests(SIGN_IN_FRAME)) > self.frames_seen:
                    self.sign_in_again()
                    deadline += 30
            time.sleep(0.02)
        if not allow_timeout:
            self.fail(f"no {what} within {timeout} s; the file's rows:\n{self.file_text()}")

    def report(self):
        self.tool.stderr.seek(0)
        return self.tool.stderr.read()[-4000:]

    def file_text(self):
        return "\n".join(",".join(r.values()) for r in self.rows()[-60:])

    # -- after the last kill --------------------------------------------------------------

    def run_to_the_end(self, final):
        """Starts once more with "自动重试" on and lets the run end, signing in again whenever the
        session ends."""
        print(f"final run {final}", file=sys.stderr, flush=True)
        left = self.start(True, final["pace"], draw=True, first=False)
        if not left:
            return
        self.tool.click(xsession.EXCHANGE_BUTTON)
        self.assertTrue(xsession.wait_for(lambda: RUN_PROGRESS.search(self.tool.title()), 30),
                        f"no run under way: {self.tool.title()!r}")
        deadline = time.monotonic() + 60 + 5 * len(left)
        while RUN_PROGRESS.search(self.tool.title()):
            self.assertLess(time.monotonic(), deadline, f"the run did not end; title {self.tool.title()!r}; "
                            f"requests {[(r['timeMs'], r['path']) for r in self.sim.log()[-15:]]}")
            self.assertIsNone(self.tool.process.poll(), f"the tool ended by itself: {self.report()}")
            if len(self.requests(SIGN_IN_FRAME)) > self.frames_seen:
                self.sign_in_again()
            time.sleep(0.2)
        text = self.wait_notice(lambda t: END_LINE.search(t), "the run's end line")
        redeemed, refused, not_redeemed, maybe = END_LINE.findall(text)[-1]
        self.assertEqual((int(refused), int(not_redeemed)), (0, 0), text[-2000:])
        self.assertEqual(int(redeemed) + int(maybe or 0), len(left), text[-2000:])
        self.tool.close_window()
        self.assertEqual(self.tool.wait_exit(10), 0, self.report())
        self.assertEqual(self.tool.errors(), [], self.report())

    def check_service_and_file(self):
        redeemed = self.redeemed()
        times = collections.Counter(r["code"] for r in redeemed)
        self.assertEqual({code: n for code, n in times.items() if n != 1}, {}, "codes redeemed more than once")
        self.assertEqual(sorted(times), sorted(self.codes), "the codes the service redeemed")
        self.assertEqual({(r["user"], r["account"]) for r in redeemed}, {(USER, account_of(USER))})

        rows = self.rows()
        answers = [r for r in rows if r["事件"] == "兑换"]
        self.assertEqual([r for r in answers if outcome_is(r, "已拒绝")], [],
                         "已拒绝 for codes the service redeemed")
        successes = collections.Counter(r["幸运码"] for r in answers if outcome_is(r, "兑换成功"))
        self.assertEqual({code: n for code, n in successes.items() if n > 1}, {}, "兑换成功 twice")
        ended = {r["幸运码"] for r in answers if outcome_is(r, "兑换成功") or outcome_is(r, "可能已兑换")}
        self.assertEqual([code for code in self.codes if code not in ended], [],
                         "codes with no redeemed or maybe-redeemed answer")
        for row in answers:
            if outcome_is(row, "兑换成功"):
                self.assertEqual(row["帐号"], shown_account(USER), row)
        # A maybe-redeemed code had a request the service took whose answer the tool never read.
        exchanges = collections.Counter(
            urllib.parse.parse_qs(urllib.parse.urlsplit(r["target"]).query).get("sKey", [""])[0]
            for r in self.requests(EXCHANGE))
        maybe = sorted({r["幸运码"] for r in answers if outcome_is(r, "可能已兑换")} - set(successes))
        for code in maybe:
            self.assertGreaterEqual(exchanges[code], 2, code)
        print(f"  service: {len(redeemed)} codes redeemed for {account_of(USER)}; file: {len(rows)} rows, "
              f"{len(successes)} 兑换成功, {len(maybe)} 可能已兑换 {maybe}", file=sys.stderr, flush=True)


if __name__ == "__main__":
    ARGS, rest = xsession.parse_executables()
    xsession.give_names_to_loopback(NAMES)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
