"""The real executables against promo-sim as a site on several names of example.com, which a
private /etc/hosts gives to 127.0.0.1 (see xsession.give_names_to_loopback): sign-in in the live
page's frame and in the window the page opens, the domain's skey with the requests to the live
page's, the redemption's and the draw's hosts, g_tk computed from it while the browser shows the
live page's host, and "绑定大区" following a 38th link that opens a new window."""
import sys
import time
import unittest

import xsession
from site_steps import (CODES, DOMAIN, DRAW, EXCHANGE, FRAME_USER_NAME, LIVE, NAMES, SIGN_IN_FRAME, SiteSteps,
                        WINDOW_USER_NAME, cookie, expected_gtk, header)

ARGS = None


class SiteHosts(SiteSteps, unittest.TestCase):
    def setUp(self):
        self.xvfb = xsession.Xvfb()
        self.sim = xsession.PromoSim(ARGS.promo_sim, "--site-domain", DOMAIN, "--min-interval", "0")
        self.port = self.sim.host_port.split(":")[1]
        self.tool = xsession.Tool(ARGS.luckycode, self.xvfb, self.sim,
                                  hosts=(self.host("www"), self.host("act"), self.host("draw")))

    def tearDown(self):
        self.tool.kill()
        self.sim.close()
        self.xvfb.close()

    def host(self, name):
        return f"{name}.{DOMAIN}:{self.port}"

    def test_sign_in_in_the_frame_then_redeem_and_draw_on_their_own_hosts(self):
        self.wait_requests(SIGN_IN_FRAME, host=self.host("login"))
        posted = self.sign_in(FRAME_USER_NAME)
        self.assertEqual(header(posted, "Host"), self.host("login"))
        self.assertIn("mode=frame", posted["body"])
        skey = self.signed_in_live_page()
        self.assertRegex(skey, r"^@[A-Za-z0-9]{9}$")

        self.tool.replace_text(xsession.SPEED_BOX, "0")
        self.tool.replace_text(xsession.CODE_LIST_BOX, "\n".join(CODES))
        self.tool.click(xsession.EXCHANGE_BUTTON)
        exchanges = self.wait_requests(EXCHANGE, len(CODES))
        draws = self.wait_requests(DRAW, len(CODES))

        self.assertEqual([r["target"].split("sKey=")[1].split("&")[0] for r in exchanges], CODES)
        for request in exchanges:
            self.assertEqual(header(request, "Host"), self.host("act"))
            self.assertEqual(cookie(request, "skey"), skey)
        gtk = expected_gtk(skey)
        self.assertNotEqual(gtk, "5381")
        for request in draws:
            self.assertEqual(header(request, "Host"), self.host("draw"))
            self.assertEqual(cookie(request, "skey"), skey)
            self.assertIn(f"&g_tk={gtk}&", request["body"])
        self.close_and_check()

    def test_sign_in_in_the_window_the_page_opens(self):
        self.wait_requests(SIGN_IN_FRAME, host=self.host("login"))
        window = self.open_sign_in_window()

        posted = self.sign_in(WINDOW_USER_NAME, window)
        self.assertEqual(header(posted, "Host"), self.host("login"))
        self.assertIn("mode=window", posted["body"])
        skey = self.signed_in_live_page()
        # The signed-in page closed its window with window.close().
        self.assertTrue(xsession.wait_for(lambda: self.tool.window_titled("登录") is None, 20),
                        "the sign-in window stayed open")

        self.tool.replace_text(xsession.DRAW_COUNT_BOX, "1")
        self.tool.click(xsession.MANUAL_DRAW_BUTTON)
        draw = self.wait_requests(DRAW, host=self.host("draw"))[0]
        self.assertEqual(cookie(draw, "skey"), skey)
        self.assertIn(f"&g_tk={expected_gtk(skey)}&", draw["body"])
        self.close_and_check()

    def test_bind_region_follows_a_link_with_a_target_into_a_new_window(self):
        self.wait_requests(SIGN_IN_FRAME, host=self.host("login"))
        self.sign_in(FRAME_USER_NAME)
        skey = self.signed_in_live_page()
        # The reloaded page has to be there for the button to find its 38th link.
        reloads = len([r for r in self.requests(LIVE) if cookie(r, "skey")])
        bound = self.bind_region()
        self.assertEqual(header(bound[0], "Host"), self.host("www"))
        self.assertEqual(cookie(bound[0], "skey"), skey)
        # In a window of its own, titled after its page, which the session's cookies made.
        self.assertIsNotNone(xsession.wait_for(lambda: self.tool.window_titled("大区绑定成功"), 20),
                             "no window shows the bound region")
        # The main view stayed on the live page.
        self.assertEqual(len([r for r in self.requests(LIVE) if cookie(r, "skey")]), reloads)
        # Closing the main window with the opened one still there ends the process cleanly.
        started = time.monotonic()
        self.close_and_check()
        self.assertLess(time.monotonic() - started, 10)


if __name__ == "__main__":
    ARGS, rest = xsession.parse_executables()
    xsession.give_names_to_loopback(NAMES)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
