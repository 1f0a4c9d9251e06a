// The notice box as the real start-up leaves it, for the tests of the lines start-up adds.
#pragma once

#include <gtest/gtest.h>

#include <QTimer>

#include "app/MainWindow.h"
#include "app/RunTool.h"
#include "core/ServiceHosts.h"

namespace luckycode::testing {

// The notice box once RunTool has shown the window for `variables`; the window is closed then.
inline Text NoticeAtStart(const HostVariables& variables) {
    Text notice;
    ToolHooks hooks;
    hooks.started = [&notice](MainWindow& shown) {
        notice = shown.NoticeText();
        QTimer::singleShot(0, &shown, [&shown] { shown.close(); });
    };
    EXPECT_EQ(RunTool(variables, hooks), 0);
    return notice;
}

}  // namespace luckycode::testing
