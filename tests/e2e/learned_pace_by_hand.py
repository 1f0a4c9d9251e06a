"""The check by hand, as a script: the real tool on an Xvfb display with a window manager
(openbox), signed in on promo-sim's page, which wants its redemptions 300 ms apart. "自动重试"
and "自动调速" are chosen in the "选项" menu, the pace is typed as 1000 and 40 codes are run.
Saves a picture of the window while the run goes on (--screenshot), then prints the pace lines,
the end line and what the service counted. Not part of the suite: the suite's checks are
tests/app/LearnedPaceWindowTest.cpp and bench/pace.

  tests/e2e/learned_pace_by_hand.py --luckycode build/src/app/luckycode \\
      --promo-sim build/tools/promo-sim/promo-sim --screenshot docs/screenshot-learned-pace.png"""
import argparse
import re
import subprocess
import sys
import time

import xsession

CODES = [f"HP{i:04d}" for i in range(40)]


def choose(tool, entry):
    """Opens the "选项" menu with its link and clicks `entry` in the popup."""
    if not xsession.choose_option(tool, entry):
        sys.exit("the options menu did not open")
    time.sleep(0.5)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--luckycode", required=True)
    parser.add_argument("--promo-sim", required=True)
    parser.add_argument("--screenshot", required=True)
    args = parser.parse_args()

    xvfb = xsession.Xvfb()
    helpers = [subprocess.Popen(["openbox"], env=dict(DISPLAY=xvfb.name), stderr=subprocess.DEVNULL)]
    sim = xsession.PromoSim(args.promo_sim, "--min-interval", "300", "--codes", ",".join(CODES))
    tool = xsession.Tool(args.luckycode, xvfb, sim)
    try:
        if not xsession.sign_in_by_hand(tool):
            sys.exit(f"not signed in: {tool.title()!r}")
        choose(tool, "自动重试")
        choose(tool, "自动调速")
        print("title:", tool.title())
        xsession.type_pace(tool, 1000)
        tool.click(xsession.CLEAR_CODES_LINK)
        tool.click(xsession.CODE_LIST_BOX)
        time.sleep(0.5)
        tool.type_text("\n".join(CODES))
        tool.click(xsession.EXCHANGE_BUTTON)
        done = lambda: int((re.search(r"(\d+)/\d+，", tool.title()) or ["", "0"])[1])
        if not xsession.wait_for(lambda: done() >= 24, 60):
            subprocess.run(["import", "-display", xvfb.name, "-window", str(tool.window.id), "/tmp/fail.png"])
            sys.exit(f"the run did not get far: {tool.title()!r}")
        time.sleep(0.3)
        subprocess.run(["import", "-display", xvfb.name, "-window", str(tool.window.id), args.screenshot],
                       check=True)
        print("title during the run:", tool.title())
        if not xsession.wait_for(lambda: "毫秒一个" not in tool.title(), 60):
            sys.exit("the run did not end")
        print("title at the end:", tool.title())
        exchanges = sim.requests_to("/cf/a20140424cfplive/exchange.php")
        print("requests the service got:", len(exchanges), "for", len(CODES), "codes")
    finally:
        tool.kill()
        sim.close()
        for helper in reversed(helpers):
            helper.terminate()
            helper.wait(5)
        xvfb.close()


if __name__ == "__main__":
    main()
