// The life of the tool: start-up, the event loop and shut-down.
#include "app/RunTool.h"

#include <QApplication>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/HostsNotice.h"
#include "app/MainWindow.h"
#include "app/SharedState.h"
#include "app/TrustNotice.h"
#include "app/WindowTexts.h"
#include "core/ServiceHosts.h"
#include "http/HttpStack.h"
#include "http/HttpsHosts.h"
#include "http/TrustStore.h"

namespace luckycode {

int RunTool(const HostVariables& variables, const ToolHooks& hooks) {
    const ServiceHosts& hosts = variables.hosts;
    auto http = std::make_unique<HttpStack>();
    // A host given with https:// is https for every request, also where another of the three
    // names it without a scheme.
    http->KnownHttpsHosts().NoteServiceHosts(hosts);
    // Said once here, not as a bad certificate on every request.
    const std::vector<std::string> unreadable = http->Trust().UnreadableSources();
    for (const std::string& path : unreadable)
        std::fprintf(stderr, "luckycode: cannot read trusted certificates from %s\n", path.c_str());
    const Text trustNotice = UnreadableTrustNotice(unreadable);
    std::unique_ptr<SharedState> shared = CreateSharedState();
    {
        MainWindow window(*http, hosts, *shared);
        QObject::connect(&window, &MainWindow::closed, qApp, &QCoreApplication::quit);
        FillWindowTexts(window);
        // After the start-up texts, which stay as they are.
        for (const RefusedHostValue& refused : variables.refused)
            window.Controls().AppendNotice(RefusedHostNotice(refused));
        if (const Text notice = UnpointedHostsNotice(variables, InstalledDocsBesideProgram());
            !notice.empty())
            window.Controls().AppendNotice(notice);
        if (!trustNotice.empty()) window.Controls().AppendNotice(trustNotice);
        window.show();
        // After show(): only then is the frame around the client area known.
        window.CentreOnScreen();
        if (hooks.started) hooks.started(window);
        // Closing the window quits the application, which ends every nested event loop too:
        // a handler still running unwinds (the waits give up) before exec() returns.
        QApplication::exec();
    }
    ReleaseSharedState(shared);
    if (hooks.released) hooks.released();
    http.reset();
    return 0;
}

}  // namespace luckycode
