// The window's language for what Qt and the embedded browser say on their own.
#include "app/WindowLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace luckycode {

void UseWindowLanguage() {
    static QPointer<QCoreApplication> doneFor;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || doneFor == app) return;
    doneFor = app;
    // Qt WebEngine hands the default locale to Chromium as its language (its --lang) when the
    // first profile starts it; the error pages come from the locale's .pak of Qt WebEngine.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
    // qtbase: edit boxes, file and message dialogs; qtwebengine: the browser's context menu.
    for (const char* texts : {"qtbase_zh_CN", "qtwebengine_zh_CN"}) {
        auto* translator = new QTranslator(app);
        if (translator->load(QLatin1String(texts),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
}

}  // namespace luckycode
