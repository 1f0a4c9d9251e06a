"""Closing the real window at random moments of redemption runs and manual draws against a slow
service: every time the process exits with status 0 within a second (two with LeakSanitizer's
scan at exit), with no sanitizer report and no Qt object warning.

LUCKYCODE_CLOSE_SEED picks the random sequence (printed at the start), LUCKYCODE_CLOSE_COUNT
the number of closes, and LUCKYCODE_CLOSE_ONLY one close of that sequence to repeat."""
import os
import random
import sys
import time
import unittest

import xsession

ARGS = None
EXCHANGE = "/cf/a20140424cfplive/exchange.php"
DRAW = "/ams/ame/ame.php"
DEFAULT_SEED = 20140424
DEFAULT_COUNT = 50


def plan(seed, count):
    """The moments, drawn up front so that one seed always gives the same list."""
    rng = random.Random(seed)
    moments = []
    for number in range(count):
        scenario = rng.choice(["run", "run", "draw", "run then draw"])
        moments.append(dict(
            number=number,
            scenario=scenario,
            exchange_latency=rng.randint(50, 1500),
            draw_latency=rng.randint(50, 1500),
            pace=rng.randint(0, 800),
            draw_while_redeeming=rng.random() < 0.7,
            draw_count=rng.randint(1, 20),
            # Requests the service must have seen before the clock for the close starts.
            requests_first=rng.choice([0, 0, 1, 2, 3]),
            close_after_ms=rng.randint(0, 1500),
        ))
    return moments


def report(tool):
    """The tool's stderr from the first sanitizer or Qt report on, to show with a failure."""
    tool.stderr.seek(0)
    lines = tool.stderr.read().splitlines()
    first = next((i for i, line in enumerate(lines)
                  if line.startswith("====") or any(mark in line for mark in tool.ERROR_MARKS)), len(lines))
    return "\n".join(lines[max(0, first - 1):first + 80])


class CloseAtRandomMoments(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.xvfb = xsession.Xvfb()

    @classmethod
    def tearDownClass(cls):
        cls.xvfb.close()

    def test_close_at_random_moments(self):
        seed = int(os.environ.get("LUCKYCODE_CLOSE_SEED", DEFAULT_SEED))
        count = int(os.environ.get("LUCKYCODE_CLOSE_COUNT", DEFAULT_COUNT))
        print(f"seed {seed} (LUCKYCODE_CLOSE_SEED), {count} closes", file=sys.stderr, flush=True)
        only = os.environ.get("LUCKYCODE_CLOSE_ONLY")
        self.bound = xsession.exit_bound(ARGS.luckycode)
        for moment in plan(seed, count):
            if only is not None and moment["number"] != int(only):
                continue
            with self.subTest(**moment):
                self.close_at(moment)

    def close_at(self, moment):
        print(moment, file=sys.stderr, flush=True)
        sim = xsession.PromoSim(ARGS.promo_sim, "--fault", f"exchange:latency={moment['exchange_latency']}",
                                "--fault", f"draw:latency={moment['draw_latency']}")
        tool = None
        try:
            tool = xsession.Tool(ARGS.luckycode, self.xvfb, sim)
            self.act(tool, sim, moment)
            closed = time.monotonic()
            tool.close_window()
            status = tool.wait_exit(10)
            took = time.monotonic() - closed
            print(f"  exit status {status} {took:.3f} s after the close", file=sys.stderr, flush=True)
            self.assertEqual(status, 0, report(tool))
            self.assertLess(took, self.bound)
            self.assertEqual(tool.errors(), [], report(tool))
        finally:
            if tool:
                tool.kill()
            sim.close()

    def act(self, tool, sim, moment):
        tool.replace_text(xsession.SPEED_BOX, str(moment["pace"]))
        tool.replace_text(xsession.DRAW_COUNT_BOX, str(moment["draw_count"]))
        if not moment["draw_while_redeeming"]:
            tool.click(xsession.DRAW_WHILE_REDEEMING_CHECK)
        scenario = moment["scenario"]
        if scenario == "draw":
            tool.click(xsession.MANUAL_DRAW_BUTTON)
        else:
            tool.click(xsession.EXCHANGE_BUTTON)
        if scenario == "run then draw":
            # A manual draw nested inside the run's wait.
            xsession.wait_for(lambda: sim.requests_to(EXCHANGE), 10)
            tool.click(xsession.MANUAL_DRAW_BUTTON)
        wanted = moment["requests_first"]
        if wanted:
            # Bounded: a short run may send fewer requests, and the close then comes after it.
            xsession.wait_for(lambda: len([r for r in sim.log() if r.get("path") in (EXCHANGE, DRAW)]) >= wanted,
                              10)
        # The random moment itself, not a wait for a condition.
        time.sleep(moment["close_after_ms"] / 1000)


if __name__ == "__main__":
    ARGS, rest = xsession.parse_executables()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
