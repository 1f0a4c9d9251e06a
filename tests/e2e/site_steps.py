"""What the tests of promo-sim's site mode do on the real window: the site's names and paths, the
sign-in form's place on the screen, signing in, waiting for requests in the service's log, the
log per code, and closing the window."""
import re
import time
import urllib.parse

import xsession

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


def requests_per_code(log):
    """`log` per code, in the order the codes were first asked for: each code's redemption
    requests (more than one when sent again) and the draws that came after them, before the next
    code's. Draws before any redemption are left out."""
    per_code = []
    for request in log:
        if request["path"] == EXCHANGE:
            query = urllib.parse.parse_qs(urllib.parse.urlsplit(request["target"]).query, keep_blank_values=True)
            code = query.get("sKey", [""])[0]
            if not per_code or per_code[-1]["code"] != code:
                per_code.append({"code": code, "exchanges": [], "draws": []})
            per_code[-1]["exchanges"].append(request)
        elif request["path"] == DRAW and per_code:
            per_code[-1]["draws"].append(request)
    return per_code


class SiteSteps:
    """Steps of a test case that has `self.sim` (xsession.PromoSim in the site mode), `self.tool`
    (xsession.Tool) and `self.host(part)`, the Host line of the site's name `part` ("www")."""

    def requests(self, path, host=None, scheme=None):
        """The logged requests of `path`, on `host` and by `scheme` ("http", "https") when given."""
        return [r for r in self.sim.log() if r["path"] == path and (host is None or header(r, "Host") == host)
                and (scheme is None or r.get("scheme") == scheme)]

    def wait_requests(self, path, count=1, host=None, timeout=20, scheme=None):
        found = xsession.wait_for(lambda: len(self.requests(path, host, scheme)) >= count, timeout)
        self.assertTrue(found, f"{count} request(s) of {path} on {host or 'any host'} by {scheme or 'any scheme'}; "
                               f"the log has {[(r.get('scheme'), r['path'], header(r, 'Host')) for r in self.sim.log()]}")
        return self.requests(path, host, scheme)

    def page_shown(self):
        return xsession.live_page_shown(self.tool.window, xsession.BROWSER_PAGE, xsession.BROWSER_SIZE[1])

    def wait_page_shown(self):
        """Waits until the live page is drawn in the browser: its frame is requested while the
        page is parsed, and a click before the page is drawn finds nothing under it."""
        self.assertTrue(xsession.wait_for(self.page_shown, 30), "the live page was not drawn")

    def open_sign_in_window(self):
        """Presses the page's button that opens the sign-in window, and again when neither the
        window nor its page's request came (a busy machine may draw the button before it takes
        clicks); gives the window."""
        self.wait_page_shown()
        for _ in range(3):
            self.tool.click(SIGN_IN_WINDOW_BUTTON)
            if xsession.wait_for(lambda: self.requests(SIGN_IN_WINDOW, self.host("login"))
                                 or self.tool.window_titled("帐号登录"), 10):
                break
        self.wait_requests(SIGN_IN_WINDOW, host=self.host("login"))
        window = xsession.wait_for(lambda: self.tool.window_titled("帐号登录"), 20)
        self.assertIsNotNone(window, "the sign-in window did not open")
        return window

    def sign_in(self, point, window=None):
        """Types a name and a password into the form whose name field is at `point` and sends it.
        The click may come before the form under it is drawn or takes keys (under the sanitizers,
        with other browsers starting beside it, that took more than 15 s): then nothing is sent,
        and it is tried again for up to a minute."""
        if window is None:
            self.wait_page_shown()
        sent = len(self.requests(SIGN_IN))
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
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

    def bind_region(self):
        """Presses "绑定大区" until the page's 38th link is followed (the reloaded page may not be
        there yet); gives the requests of the bind endpoint."""
        bound = None
        for _ in range(6):
            self.tool.click(xsession.BIND_REGION_BUTTON)
            bound = xsession.wait_for(lambda: self.requests(BIND), 5)
            if bound:
                break
        self.assertTrue(bound, "the bind-region link was not followed")
        return bound

    def close_and_check(self):
        self.tool.close_window()
        self.assertEqual(self.tool.wait_exit(10), 0, self.tool.errors())
        self.assertEqual(self.tool.errors(), [])
