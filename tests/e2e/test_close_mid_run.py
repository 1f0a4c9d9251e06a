"""Closing the real window during a pause, a slow request and a manual draw: the process exits
with status 0 within a second, with no sanitizer or Qt object report."""
import sys
import time
import unittest

import xsession

ARGS = None
EXCHANGE = "/cf/a20140424cfplive/exchange.php"
DRAW = "/ams/ame/ame.php"


class CloseMidRun(unittest.TestCase):
    def setUp(self):
        self.xvfb = xsession.Xvfb()
        self.sim = None
        self.tool = None

    def tearDown(self):
        if self.tool:
            self.tool.kill()
        if self.sim:
            self.sim.close()
        self.xvfb.close()

    def start(self, *sim_args):
        self.sim = xsession.PromoSim(ARGS.promo_sim, *sim_args)
        self.tool = xsession.Tool(ARGS.luckycode, self.xvfb, self.sim)

    def close_and_check(self):
        closed = time.monotonic()
        self.tool.close_window()
        status = self.tool.wait_exit(5)
        took = time.monotonic() - closed
        self.assertEqual(status, 0, self.tool.errors())
        self.assertLess(took, xsession.exit_bound(ARGS.luckycode))
        self.assertEqual(self.tool.errors(), [])

    def test_close_during_the_pause(self):
        self.start()
        self.tool.click(xsession.EXCHANGE_BUTTON)  # the first code waits the 1000 ms pace
        time.sleep(0.4)
        self.close_and_check()
        self.assertEqual(self.sim.requests_to(EXCHANGE), [], "nothing is redeemed after the close")

    def test_close_during_a_slow_request(self):
        self.start("--fault", "exchange:latency=8000")
        self.tool.replace_text(xsession.SPEED_BOX, "0")
        self.tool.click(xsession.EXCHANGE_BUTTON)
        self.assertTrue(xsession.wait_for(lambda: self.sim.requests_to(EXCHANGE), 5))
        self.close_and_check()

    def test_close_during_a_manual_draw(self):
        self.start("--fault", "draw:latency=8000")
        self.tool.click(xsession.MANUAL_DRAW_BUTTON)
        self.assertTrue(xsession.wait_for(lambda: self.sim.requests_to(DRAW), 5))
        self.close_and_check()
        self.assertEqual(len(self.sim.requests_to(DRAW)), 1, "no further draw after the close")


if __name__ == "__main__":
    ARGS, rest = xsession.parse_executables()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
