// The baseline of bench/display for start-up and memory: one window holding one web view of
// the tool's browser size, loading the live page the tool opens, and nothing else.
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWebEngineView view;
    view.setWindowTitle(QStringLiteral("bench_display_webview"));
    // The size of the tool's loginBrowser.
    view.setFixedSize(384, 295);
    view.setUrl(QUrl(QStringLiteral("http://%1/radu/s5/live.html")
                         .arg(qEnvironmentVariable("LUCKYCODE_PROMOTION_HOST"))));
    view.show();
    return QApplication::exec();
}
