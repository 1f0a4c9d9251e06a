"""The real executables against promo-sim as a site on several names of example.com, which a
private /etc/hosts gives to 127.0.0.1 (see xsession.give_names_to_loopback): sign-in in the live
page's frame and in the window the page opens, the domain's skey with the requests to the live
page's, the redemption's and the draw's hosts, g_tk computed from it while the browser shows the
live page's host, and "绑定大区" following a 38th link that opens a new window."""
import re
import sys
import time
import unittest

import xsession

ARGS = None
DOMAIN = "example.com"
NAMES = [f"{part}.{DOMAIN}" for part in ("www", "login", "act", "draw")]
LIVE = "/radu/s5/live.html"
SIGN_IN = "/radu/s5/login"
SIGN_IN_FRAME = "/radu/s5/login-frame.html"
SIGN_IN_WINDOW = "/radu/s5/login-window.html"
EXCHANGE = "/cf/a20140424cfplive/exchange.php"
DRAW = "/ams/ame/ame.php"
BIND = "/radu/s5/bind"
CODES = ["A7K2QX", "B3M9TZ", "C8P4WN"]

# Places on the site's live page (the style in tools/promo-sim/SimPages.cpp), in the main
# window's client area: the account box has a border of 1 pixel, the frame stands at 90, 24 in
# it with a border of its own, the window button at 90, 120 (120 x 24).
FRAME = (xsession.BROWSER_PAGE[0] + 1 + 90 + 1, xsession.BROWSER_PAGE[1] + 1 + 24 + 1)
# The sign-in form's name field (120 x 22) stands at 60, 8 of its panel.
FRAME_USER_NAME = (FRAME[0] + 60 + 60, FRAME[1] + 8 + 11)
SIGN_IN_WINDOW_BUTTON = (xsession.BROWSER_PAGE[0] + 1 + 90 + 60, xsession.BROWSER_PAGE[1] + 1 + 120 + 12)
# In the sign-in window the panel stands 40 pixels down, below the page's title bar.
WINDOW_USER_NAME = (60 + 60, 40 + 8 + 11)


def expected_gtk(skey):
    """The service's token: times 33 over the UTF-16 units, seed 5381, the low 31 bits."""
    value = 5381
    for unit in skey.encode("utf-16-le")[::2]:
        value = (value * 33 + unit) & 0xFFFFFFFF
    return str(value & 0x7FFFFFFF)


def header(request, name):
    return next((value for key, value in request["headers"] if key.lower() == name.lower()), "")


def cookie(request, name):
    found = re.search(r"(?:^|; )" + re.escape(name) + r"=([^;]*)", request.get("cookies", ""))
    return found.group(1) if found else ""


class SiteHosts(unittest.TestCase):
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

    def requests(self, path, host=None):
        return [r for r in self.sim.log() if r["path"] == path and (host is None or header(r, "Host") == host)]

    def wait_requests(self, path, count=1, host=None, timeout=20):
        found = xsession.wait_for(lambda: len(self.requests(path, host)) >= count, timeout)
        self.assertTrue(found, f"{count} request(s) of {path} on {host or 'any host'}; the log has "
                               f"{[(r['path'], header(r, 'Host')) for r in self.sim.log()]}")
        return self.requests(path, host)

    def sign_in(self, point, window=None):
        """Types a name and a password into the form whose name field is at `point` and sends it.
        The click may come before the page under it is drawn: then nothing is sent, and it is
        tried again."""
        sent = len(self.requests(SIGN_IN))
        for _ in range(3):
            self.tool.replace_text(point, "alice", window)
            self.tool.key("Tab")
            self.tool.type_text("secret\n")
            if xsession.wait_for(lambda: len(self.requests(SIGN_IN)) > sent, 5):
                return self.requests(SIGN_IN)[-1]
        self.fail("the sign-in form was not sent")

    def signed_in_live_page(self):
        """The live page's request that carries the session, after the sign-in page told the page
        to reload; gives its skey."""
        found = xsession.wait_for(
            lambda: [r for r in self.requests(LIVE, self.host("www")) if cookie(r, "skey")], 20)
        self.assertTrue(found, "the live page was not reloaded with the session's cookies")
        return cookie(found[-1], "skey")

    def close_and_check(self):
        self.tool.close_window()
        self.assertEqual(self.tool.wait_exit(10), 0, self.tool.errors())
        self.assertEqual(self.tool.errors(), [])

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
        self.tool.click(SIGN_IN_WINDOW_BUTTON)
        self.wait_requests(SIGN_IN_WINDOW, host=self.host("login"))
        window = xsession.wait_for(lambda: self.tool.window_titled("帐号登录"), 20)
        self.assertIsNotNone(window, "the sign-in window did not open")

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
        bound = None
        for _ in range(3):
            self.tool.click(xsession.BIND_REGION_BUTTON)
            bound = xsession.wait_for(lambda: self.requests(BIND), 5)
            if bound:
                break
        self.assertTrue(bound, "the bind-region link was not followed")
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
