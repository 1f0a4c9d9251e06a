// luckycode: redeems lucky codes on the promotion's service from one window.
#include <QApplication>
#include <QDir>
#include <QIcon>

#include "app/DrawingBackend.h"
#include "app/RootStart.h"
#include "app/RunTool.h"
#include "core/ServiceHosts.h"

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>

namespace {

int signalPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
    const char byte = 1;
    // Only async-signal-safe work here; the window is closed on the event loop.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

// SIGTERM and SIGINT close the window as its close button would, so the tool shuts down the
// normal way and exits with status 0.
void CloseWindowsOnTermination(QObject* parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(signalPipe[1], &byte, 1);
        QApplication::closeAllWindows();
    });
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace
#else
// On other systems their own close requests reach the window as close events.
static void CloseWindowsOnTermination(QObject*) {}
#endif

int main(int, char** argv) {
    // Before the application object: Qt WebEngine and Qt Quick read the choice as they start.
    luckycode::ChooseDrawingBackend();
    // The tool takes no command line: Qt and the browser see the program's name alone, so no
    // Qt option and no Chromium switch (remote debugging, for one) can be passed to it. The
    // environment variables of both stay in force.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("luckycode"));
    // Names the menu entry the window belongs to, so a dock groups them and shows its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.example.luckycode"));
    // Every size the build rendered, for the title bar, the task switcher and the dock.
    QIcon icon;
    const QDir icons(QStringLiteral(":/icons"));
    for (const QString& file : icons.entryList(QDir::Files)) icon.addFile(icons.filePath(file));
    QApplication::setWindowIcon(icon);
    CloseWindowsOnTermination(&app);
    // Run as root, the browser's sandbox cannot start and Chromium would end the process with
    // no window: the user is told why and what to do instead. The sandbox is never turned off
    // on the user's behalf.
    if (luckycode::SandboxRefusesToStart()) {
        luckycode::ShowRootMessage();
        return 1;
    }
    // Read once: the tool keeps no settings and takes no command line.
    const luckycode::HostVariables hosts = luckycode::HostVariables::Read();
    return luckycode::RunTool(hosts);
}
