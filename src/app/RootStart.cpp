// A start as root, where the embedded browser's sandbox cannot run.
#include "app/RootStart.h"

#include <QMessageBox>
#include <QStringList>
#include <cstdio>

#include "app/WindowLanguage.h"

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace luckycode {

bool SandboxRefusesToStart(bool asRoot, const QProcessEnvironment& environment) {
    if (!asRoot) return false;
    if (environment.contains(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"))) return false;
    const QStringList flags = environment.value(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"))
                                  .split(u' ', Qt::SkipEmptyParts);
    return !flags.contains(QStringLiteral("--no-sandbox"));
}

bool SandboxRefusesToStart() {
#ifdef Q_OS_UNIX
    return SandboxRefusesToStart(::geteuid() == 0, QProcessEnvironment::systemEnvironment());
#else
    return false;
#endif
}

void ShowRootMessage() {
    // Chromium's own word goes to standard error alone, which a start from the menu never shows:
    // without this box the user would see nothing at all.
    std::fputs(
        "luckycode: the embedded browser's sandbox cannot run as root; start luckycode as "
        "another user, or set QTWEBENGINE_DISABLE_SANDBOX=1 to run it without the "
        "sandbox\n",
        stderr);
    UseWindowLanguage();
    QMessageBox box(QMessageBox::Critical, QStringLiteral("luckycode 不能以 root 身份启动"),
                    QStringLiteral("内嵌浏览器（Chromium）的沙盒不能在 root 身份下运行，"
                                   "所以工具没有启动。"),
                    QMessageBox::Ok);
    box.setObjectName(QStringLiteral("rootMessageBox"));
    box.setInformativeText(
        QStringLiteral("请用普通用户身份启动 luckycode。\n\n"
                       "如果一定要以 root 运行（例如在容器里），可以设置环境变量 "
                       "QTWEBENGINE_DISABLE_SANDBOX=1 后再启动；这样浏览器不带沙盒运行，"
                       "网页里的漏洞可能危及整台机器。"));
    box.exec();
}

}  // namespace luckycode
