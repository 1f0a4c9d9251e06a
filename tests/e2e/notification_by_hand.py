"""The check by hand, as a script: the real tool on an Xvfb display with a window manager
(openbox), a session bus of its own and the notification daemon dunst. Signed in on promo-sim's
page, "自动重试" on, a run of the eleven codes is started and another program's window takes the
focus; the service ends the session after four codes, the run pauses for the sign-in and dunst
shows the notification beside the window. Saves a picture of the screen (--screenshot), then
chooses the notification through dunst and prints whether the window came to the front. Not part
of the suite: the suite's checks are tests/app/DesktopNoticesWindowTest.cpp.

  tests/e2e/notification_by_hand.py --luckycode build/src/app/luckycode \\
      --promo-sim build/tools/promo-sim/promo-sim --screenshot docs/screenshot-notification.png"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

import xsession

# The live page's own sign-in form: its name field, in the window's client area.
DUNST_CONFIG = """[global]
    font = Noto Sans CJK SC 10
    origin = top-right
    offset = 12x12
    width = 330
    frame_width = 1
    frame_color = "#3a6ea5"
    show_indicators = no
    min_icon_size = 48
    max_icon_size = 48
[urgency_normal]
    background = "#ffffff"
    foreground = "#202020"
    timeout = 0
"""


def active_window(d):
    value = d.screen().root.get_full_property(d.intern_atom("_NET_ACTIVE_WINDOW"), xsession.X.AnyPropertyType)
    return value.value[0] if value else None


def activate(d, window):
    """Asks the window manager to bring `window` to the front, as a task bar does."""
    event = xsession.protocol.event.ClientMessage(window=window, client_type=d.intern_atom("_NET_ACTIVE_WINDOW"),
                                                  data=(32, [2, xsession.X.CurrentTime, 0, 0, 0]))
    d.screen().root.send_event(event, event_mask=xsession.X.SubstructureRedirectMask | xsession.X.SubstructureNotifyMask)
    d.sync()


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

    files = tempfile.mkdtemp(prefix="luckycode-notification-")
    with open(os.path.join(files, "dunstrc"), "w") as config:
        config.write(DUNST_CONFIG)
    xvfb = xsession.Xvfb()
    env = dict(os.environ, DISPLAY=xvfb.name)
    helpers = [subprocess.Popen(["openbox"], env=env, stderr=subprocess.DEVNULL)]
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True)
    helpers.append(bus)
    env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
    helpers.append(subprocess.Popen(["dunst", "-conf", os.path.join(files, "dunstrc")], env=env))
    sim = xsession.PromoSim(args.promo_sim, "--min-interval", "0", "--expire-after", "4")
    tool = xsession.Tool(args.luckycode, xvfb, sim, extra_env={"DBUS_SESSION_BUS_ADDRESS": env["DBUS_SESSION_BUS_ADDRESS"]})
    try:
        if not xsession.sign_in_by_hand(tool):
            sys.exit(f"not signed in: {tool.title()!r}")
        choose(tool, "自动重试")
        xsession.type_pace(tool, 500)
        tool.click(xsession.EXCHANGE_BUTTON)
        other = subprocess.Popen(["xmessage", "-geometry", "330x90+660+560", "-fn", "fixed",
                                 "another program has the focus"], env=env)
        helpers.append(other)
        shown = xsession.wait_for(lambda: subprocess.run(["dunstctl", "count", "displayed"], env=env,
                                                         capture_output=True, text=True).stdout.strip() == "1", 60)
        print("the notification is shown" if shown else "no notification came")
        time.sleep(1)  # let dunst and the window paint
        subprocess.run(["import", "-display", xvfb.name, "-window", "root", args.screenshot], check=True)
        # The pause brought the window up itself: the other program takes the focus back first.
        message = xsession.wait_for(lambda: tool.window_titled("xmessage"), 10)
        activate(tool.d, message)
        away = xsession.wait_for(lambda: active_window(tool.d) not in (None, tool.window.id), 10)
        print("the other program has the focus" if away else "the tool kept the focus")
        subprocess.run(["dunstctl", "action", "0"], env=env, check=True)
        raised = xsession.wait_for(lambda: active_window(tool.d) == tool.window.id, 10)
        print("chosen: the window came to the front" if raised else "chosen: the window stayed behind")
        history = json.loads(subprocess.run(["dunstctl", "history"], env=env, capture_output=True,
                                            text=True).stdout)
        for entry in history["data"][0]:
            print("dunst showed:", entry["appname"]["data"], "|", entry["summary"]["data"], "|",
                  entry["body"]["data"])
    finally:
        tool.kill()
        sim.close()
        for helper in reversed(helpers):
            helper.terminate()
            helper.wait(5)
        xvfb.close()


if __name__ == "__main__":
    main()
