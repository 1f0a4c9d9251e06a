"""The real executables against promo-sim as an HTTPS site on the names of example.com, the way
real sites are: https on 127.0.0.1:443 with a certificate of a throwaway authority, plain http on
:80 answering 301, Strict-Transport-Security and Secure session cookies. The test runs in mount and
network namespaces of its own (see xsession.give_names_to_loopback), where the names are given
to loopback and the authority is trusted by the browser and by libcurl (see tls.py). Hosts given
with https:// and bare hosts upgraded by the 301 both sign in, redeem, draw and bind; neither
sends a session cookie or g_tk over plain http; and with a certificate of an authority nobody
trusts, nothing loads, a notice line names the page's refused certificate, the run's notice lines
stay empty and the window still closes cleanly."""
import shutil
import sys
import unittest

import tls
import xsession
from site_steps import (CODES, DOMAIN, DRAW, EXCHANGE, FRAME_USER_NAME, LIVE, NAMES, SIGN_IN_FRAME, SiteSteps,
                        cookie, expected_gtk, header, requests_per_code)

ARGS = None
TRUSTED = None  # tls.Certificates whose authority the browser and libcurl trust
UNTRUSTED = None  # tls.Certificates of an authority nobody trusts
HOME = None  # the tool's HOME, with the browser's NSS database

REDEEMED = "兑换成功，您获得了一次抽奖机会"
PRIZES = {"幸运徽章", "金币礼包", "经验加成卡（3天）", "限定头像框", "点券礼包", "纪念勋章", "神秘宝箱"}


def host_name(request):
    """The request's Host line without a port."""
    return header(request, "Host").split(":")[0].lower()


class TlsSite(SiteSteps, unittest.TestCase):
    def setUp(self):
        self.xvfb = None
        self.sim = None
        self.tool = None

    def tearDown(self):
        if self.tool:
            self.tool.kill()
        if self.sim:
            self.sim.close()
        if self.xvfb:
            self.xvfb.close()

    def start(self, certificates, hosts):
        """promo-sim on 80 and 443 with `certificates`, and the tool pointed at `hosts` (promotion,
        activity, draw)."""
        self.xvfb = xsession.Xvfb()
        self.sim = xsession.PromoSim(ARGS.promo_sim, "--site-domain", DOMAIN, "--min-interval", "0", "--port", "80",
                                     "--https-port", "443", "--tls-cert", certificates.certificate, "--tls-key",
                                     certificates.key, authority=certificates.authority)
        self.assertEqual((self.sim.scheme, self.sim.host_port), ("https", "127.0.0.1:443"))
        self.tool = xsession.Tool(ARGS.luckycode, self.xvfb, self.sim, hosts=hosts, extra_env={"HOME": HOME})

    def host(self, part):
        # On the standard ports the Host line carries no port.
        return f"{part}.{DOMAIN}"

    def new_notice_lines(self, before, done):
        """The whole lines appended to the notice box since its text was `before`, once `done`
        says they hold what the test waits for (None until then)."""
        text = self.tool.notice_text()
        if text is None or not text.startswith(before):
            return None
        lines = text[len(before):].split("\n")[:-1]
        return lines if done(lines) else None

    def run_codes(self):
        """Runs the three codes at no pause with "边兑换边抽奖" ticked (as it is at start); gives the
        notice box's text before the run."""
        before = xsession.wait_for(self.tool.notice_text, 10)
        self.assertIsNotNone(before, "the notice box could not be read through the clipboard")
        self.tool.replace_text(xsession.SPEED_BOX, "0")
        self.tool.replace_text(xsession.CODE_LIST_BOX, "\n".join(CODES))
        self.tool.click(xsession.EXCHANGE_BUTTON)
        return before

    def sign_in_over_https(self):
        """Waits for the live page over https, signs in in its frame; gives the session's skey."""
        self.wait_requests(LIVE, host=self.host("www"), scheme="https")
        self.wait_page_shown()
        self.wait_requests(SIGN_IN_FRAME, host=self.host("login"), scheme="https")
        posted = self.sign_in(FRAME_USER_NAME)
        self.assertEqual(posted["scheme"], "https")
        skey = self.signed_in_live_page()
        self.assertRegex(skey, r"^@[A-Za-z0-9]{9}$")
        return skey

    def redeem_draw_and_bind(self, skey):
        """Three codes with their draws, then "绑定大区", all reaching the service over https with
        the session; the notice box shows each answer and each prize."""
        before = self.run_codes()
        self.wait_requests(EXCHANGE, len(CODES), host=self.host("act"), scheme="https")
        self.wait_requests(DRAW, len(CODES), host=self.host("draw"), scheme="https")
        # Each code: one redemption on the activity's name, then one draw on the draw's name, both
        # with the session (a first request over http that the 301 sent on is not counted).
        per_code = requests_per_code([r for r in self.sim.log() if r["scheme"] == "https"])
        self.assertEqual([code["code"] for code in per_code], CODES)
        for code in per_code:
            self.assertEqual(len(code["exchanges"]), 1, code["code"])
            self.assertEqual(len(code["draws"]), 1, code["code"])
            self.assertEqual(host_name(code["exchanges"][0]), self.host("act"))
            self.assertEqual(cookie(code["exchanges"][0], "skey"), skey)
            self.assertEqual(host_name(code["draws"][0]), self.host("draw"))
            self.assertEqual(cookie(code["draws"][0], "skey"), skey)
            self.assertIn(f"&g_tk={expected_gtk(skey)}&", code["draws"][0]["body"])

        # Every code's answer and its draw's prize are shown, wherever their lines fall.
        def answered(lines):
            return lines.count(REDEEMED) >= len(CODES) and len([x for x in lines if x in PRIZES]) >= len(CODES)
        lines = xsession.wait_for(lambda: self.new_notice_lines(before, answered), 20, 0.5)
        self.assertIsNotNone(lines, "the notice box did not show every code's answer and prize")
        self.assertEqual(lines.count(REDEEMED), len(CODES))
        self.assertEqual(len([line for line in lines if line in PRIZES]), len(CODES))

        bound = self.bind_region()
        self.assertEqual(bound[0]["scheme"], "https")
        self.assertEqual(host_name(bound[0]), self.host("www"))
        self.assertEqual(cookie(bound[0], "skey"), skey)

    def assert_no_secret_over_http(self):
        for request in self.sim.log():
            if request["scheme"] != "http":
                continue
            where = f"{request['method']} http://{header(request, 'Host')}{request['target']}"
            self.assertEqual(cookie(request, "skey"), "", f"{where} carried the session cookie")
            self.assertNotIn("g_tk", request["target"], f"{where} carried g_tk")
            self.assertNotIn("g_tk", request["body"], f"{where} carried g_tk")

    def test_hosts_given_with_https(self):
        self.start(TRUSTED, tuple(f"https://{self.host(part)}" for part in ("www", "act", "draw")))
        skey = self.sign_in_over_https()
        self.redeem_draw_and_bind(skey)
        self.close_and_check()
        self.assert_no_secret_over_http()
        plain = [(r["method"], header(r, "Host"), r["target"]) for r in self.sim.log() if r["scheme"] == "http"]
        self.assertEqual(plain, [], "requests to https hosts went over plain http")

    def test_bare_hosts_upgraded_by_the_site(self):
        self.start(TRUSTED, tuple(self.host(part) for part in ("www", "act", "draw")))
        skey = self.sign_in_over_https()
        self.redeem_draw_and_bind(skey)
        self.close_and_check()
        # A host's first request may come over http and be sent on by the 301; from then on the
        # host is known to be https, and everything goes there directly.
        log = self.sim.log()
        for name in NAMES:
            schemes = [r["scheme"] for r in log if host_name(r) == name]
            self.assertNotIn("http", schemes[1:], f"{name} was asked over http after its upgrade: {schemes}")
        self.assert_no_secret_over_http()

    def test_certificate_of_an_untrusted_authority(self):
        self.start(UNTRUSTED, tuple(f"https://{self.host(part)}" for part in ("www", "act", "draw")))
        # The page's refused certificate is named in the notice box, not only on Chromium's page.
        refused = f"页面证书错误：{self.host('www')}（证书不受信任）"
        shown = xsession.wait_for(lambda: refused in (self.tool.notice_text() or ""), 30, 0.5)
        self.assertTrue(shown, f"no notice line {refused!r}")
        before = self.run_codes()
        # Each code's redemption and its draw fail, each saying why; nothing is redeemed or won.
        refused_line = "无应答：证书不受信任"
        lines = xsession.wait_for(
            lambda: self.new_notice_lines(before, lambda lines: lines.count(refused_line) >= 2 * len(CODES)), 30, 0.5)
        self.assertIsNotNone(lines, "the notice box did not say why each request failed")
        self.assertEqual(lines.count(refused_line), 2 * len(CODES))
        self.assertEqual([line for line in lines if line == REDEEMED or line in PRIZES], [])
        # By now the browser has long had the page's address: it showed nothing of it, and no
        # request got past the TLS handshake.
        self.assertFalse(self.page_shown(), "the live page was drawn")
        self.assertEqual(self.sim.log(), [])
        self.close_and_check()


def main():
    global ARGS, TRUSTED, UNTRUSTED, HOME
    ARGS, rest = xsession.parse_executables()
    if not tls.tools_available():
        sys.exit("openssl, certutil (libnss3-tools) and xclip are needed")
    xsession.give_names_to_loopback(NAMES, own_network=True)
    TRUSTED = tls.Certificates(NAMES)
    UNTRUSTED = tls.Certificates(NAMES)
    tls.trust_in_libcurl(TRUSTED.authority)
    HOME = tls.browser_home(TRUSTED.authority)
    try:
        program = unittest.main(argv=[sys.argv[0], *rest], verbosity=2, exit=False)
    finally:
        shutil.rmtree(HOME, ignore_errors=True)
        TRUSTED.remove()
        UNTRUSTED.remove()
    sys.exit(not program.result.wasSuccessful())


if __name__ == "__main__":
    main()
