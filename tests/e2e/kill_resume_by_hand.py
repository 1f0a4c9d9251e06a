"""The check by hand, as a script: a run of 1,000 codes with "自动重试" off and no pace, the tool
killed once with SIGKILL in the middle, started again, signed in again and resumed from its
progress file through the "选项" menu; the run then goes to its end and every code is redeemed
once at the service. Saves a picture of the window showing the resume line (--screenshot) and
prints the figures. Not part of the suite: it takes minutes.

  tests/e2e/kill_resume_by_hand.py --luckycode build/src/app/luckycode \\
      --promo-sim build/tools/promo-sim/promo-sim --screenshot docs/screenshot-resume.png"""
import argparse
import collections
import random
import string
import subprocess
import sys
import time
import unittest

import test_kill_resume
import xsession
from site_steps import DOMAIN, NAMES

CODES = 1000


class ThousandCodes(test_kill_resume.KillAndResume):
    signs_in_when_asked = False

    def paste(self, point, text):
        """Puts `text` into the box at `point` through the clipboard: typing 7,000 keys takes minutes."""
        owner = subprocess.Popen(["xclip", "-i", "-selection", "clipboard", "-display", self.xvfb.name],
                                 stdin=subprocess.PIPE)
        owner.communicate(text.encode("utf-8"))
        self.tool.click(point)
        self.tool.key("a", ("Control_L",))
        self.tool.key("v", ("Control_L",))
        box = xsession.wait_for(lambda: (self.tool.copied_text(point) or "").split() == text.split(), 20, 0.5)
        self.assertTrue(box, "the codes were not pasted")

    def test_killed_once_in_the_middle(self):
        rng = random.Random(1000)
        codes = []
        while len(codes) < CODES:
            code = "".join(rng.choice(string.ascii_uppercase + string.digits) for _ in range(6))
            if code not in codes:
                codes.append(code)
        self.codes = codes
        self.sim = xsession.PromoSim(test_kill_resume.ARGS.promo_sim, "--site-domain", DOMAIN,
                                     "--min-interval", "0", "--codes", ",".join(codes))
        began = time.monotonic()
        self.tool = xsession.Tool(test_kill_resume.ARGS.luckycode, self.xvfb, self.sim,
                                  hosts=(self.host("www"), self.host("act"), self.host("draw")))
        self.sign_in_again()
        self.tool.replace_text(xsession.SPEED_BOX, "0")
        self.tool.click(xsession.DRAW_WHILE_REDEEMING_CHECK)
        self.paste(xsession.CODE_LIST_BOX, "\n".join(codes))
        self.choose("保存进度到文件…")
        self.accept_dialog("保存进度到文件")
        self.wait_notice(lambda text: "进度保存到 " in text, "the save line")
        self.tool.click(xsession.EXCHANGE_BUTTON)
        self.wait_until(lambda: sum(r["事件"] == "兑换" for r in self.rows()) >= CODES // 2, 600, "half the codes")
        self.tool.process.kill()
        self.tool.process.wait()
        self.assertEqual(self.tool.errors(), [])
        self.tool.kill()
        killed = time.monotonic()
        rows_at_kill = self.rows()
        print(f"killed {killed - began:.1f} s after the start, {len(self.redeemed())} codes redeemed at the "
              f"service, {len(rows_at_kill)} rows in the file, last {list(rows_at_kill[-1].values())}",
              file=sys.stderr, flush=True)

        self.tool = xsession.Tool(test_kill_resume.ARGS.luckycode, self.xvfb, self.sim,
                                  hosts=(self.host("www"), self.host("act"), self.host("draw")))
        self.sign_in_again()
        self.tool.replace_text(xsession.SPEED_BOX, "0")
        self.tool.click(xsession.DRAW_WHILE_REDEEMING_CHECK)
        left = self.resume()
        text = self.tool.notice_text()
        line = test_kill_resume.RESUME_LINE.findall(text)[-1]
        # Nothing selected in the picture: a click in the code box ends the notice's selection.
        self.tool.click(xsession.CODE_LIST_BOX)
        time.sleep(0.3)
        subprocess.run(["import", "-window", str(self.tool.window.id), "-display", self.xvfb.name, OPTIONS.screenshot],
                       check=True)
        resumed = time.monotonic()
        print(f"resumed {resumed - killed:.1f} s after the kill: 已完成 {line[0]}，还剩 {line[1]}",
              file=sys.stderr, flush=True)
        self.tool.click(xsession.EXCHANGE_BUTTON)
        self.wait_until(lambda: {r["幸运码"] for r in self.rows() if r["事件"] == "兑换"} >= set(left), 900,
                        "the rest of the codes")
        self.assertTrue(xsession.wait_for(lambda: not test_kill_resume.RUN_PROGRESS.search(self.tool.title()), 30))
        ended = time.monotonic()
        redeemed = self.redeemed()
        times = collections.Counter(r["code"] for r in redeemed)
        rows = self.rows()
        outcomes = collections.Counter(r["结果"] for r in rows if r["事件"] == "兑换")
        print(f"run ended {ended - resumed:.1f} s after the resume, {ended - began:.1f} s in all; service: "
              f"{len(redeemed)} redemptions of {len(times)} codes, most of one code {max(times.values())}, "
              f"accounts {sorted({r['account'] for r in redeemed})}; file: {len(rows)} rows, outcomes {dict(outcomes)}",
              file=sys.stderr, flush=True)
        self.assertEqual(sorted(times), sorted(codes))
        self.assertEqual(max(times.values()), 1)
        self.tool.close_window()
        self.assertEqual(self.tool.wait_exit(10), 0)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--luckycode", required=True)
    parser.add_argument("--promo-sim", required=True)
    parser.add_argument("--screenshot", required=True)
    OPTIONS, rest = parser.parse_known_args()
    test_kill_resume.ARGS = OPTIONS
    xsession.give_names_to_loopback(NAMES)
    unittest.main(argv=[sys.argv[0], *rest], defaultTest="ThousandCodes.test_killed_once_in_the_middle",
                  verbosity=2)
