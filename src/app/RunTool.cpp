// The life of the tool: start-up, the message loop and shut-down.
#include "app/RunTool.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

#include "app/MainWindow.h"
#include "app/SharedState.h"
#include "app/WindowTexts.h"
#include "core/ServiceHosts.h"
#include "http/HttpStack.h"
#include "http/HttpsHosts.h"
#include "text/UrlParts.h"

namespace luckycode {

int RunTool(const ServiceHosts& hosts, const ToolHooks& hooks) {
    // Qt's own texts (an edit box's context menu, the file and message dialogs) in Chinese, as
    // the window's are; where the translation is not installed they stay in English.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_zh_CN"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
    auto http = std::make_unique<HttpStack>();
    // A host given with https:// is https for every request, also where another of the three
    // names it without a scheme.
    for (const Text& host : {hosts.promotionHost, hosts.activityHost, hosts.drawHost}) {
        if (!ServiceHosts::IsHttps(host)) continue;
        const Text origin = ServiceHosts::Origin(host);
        http->KnownHttpsHosts().NoteUpgrade(UrlHost(origin), UrlPort(origin));
    }
    std::unique_ptr<SharedState> shared = CreateSharedState();
    {
        MainWindow window(*http, hosts, *shared);
        QObject::connect(&window, &MainWindow::closed, qApp, &QCoreApplication::quit);
        FillWindowTexts(window);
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
