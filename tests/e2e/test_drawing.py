"""The embedded page drawn through Qt's software paths: on a real X display it shows the same
pixels as when drawn through OpenGL, before and after scrolling it with the mouse wheel."""
import sys
import time
import unittest

import xsession

ARGS = None


def settled_pixels(tool, timeout=10):
    """The browser's pixels once two looks a fifth of a second apart agree (a wheel scroll is
    animated)."""
    previous = None
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        pixels = tool.browser_pixels()
        if pixels == previous:
            return pixels
        previous = pixels
        time.sleep(0.2)
    raise AssertionError("the browser's pixels did not settle")


class Drawing(unittest.TestCase):
    def setUp(self):
        self.xvfb = xsession.Xvfb()
        self.sim = xsession.PromoSim(ARGS.promo_sim)
        self.tool = None

    def tearDown(self):
        if self.tool:
            self.tool.kill()
        self.sim.close()
        self.xvfb.close()

    def page_top_and_scrolled(self, software):
        self.tool = xsession.Tool(ARGS.luckycode, self.xvfb, self.sim,
                                  extra_env={"LUCKYCODE_SOFTWARE_DRAWING": software})
        shown = xsession.wait_for(lambda: xsession.live_page_shown(self.tool.window, xsession.BROWSER_ORIGIN), 30)
        self.assertTrue(shown, f"LUCKYCODE_SOFTWARE_DRAWING={software}: the live page was not drawn")
        top = settled_pixels(self.tool)
        self.tool.wheel((xsession.BROWSER_ORIGIN[0] + 200, xsession.BROWSER_ORIGIN[1] + 200), 5)
        scrolled_away = xsession.wait_for(
            lambda: not xsession.live_page_shown(self.tool.window, xsession.BROWSER_ORIGIN), 10)
        self.assertTrue(scrolled_away, f"LUCKYCODE_SOFTWARE_DRAWING={software}: the page did not scroll")
        scrolled = settled_pixels(self.tool)
        self.tool.close_window()
        self.assertEqual(self.tool.wait_exit(10), 0)
        self.tool.kill()
        self.tool = None
        return top, scrolled

    def test_software_drawing_shows_what_opengl_shows(self):
        software_top, software_scrolled = self.page_top_and_scrolled("1")
        opengl_top, opengl_scrolled = self.page_top_and_scrolled("0")
        self.assertNotEqual(software_top, software_scrolled)
        self.assertTrue(software_top == opengl_top, "the page's top differs from the OpenGL drawing")
        self.assertTrue(software_scrolled == opengl_scrolled, "the scrolled page differs from the OpenGL drawing")


if __name__ == "__main__":
    ARGS, rest = xsession.parse_executables()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
