// What a request on its way waits for, in the title once it takes longer than a moment.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <functional>

class QTimer;

namespace luckycode {

// Lives on the window's thread as a child of the window; `changed` runs each second while a
// request waits, and when it ends after its text was shown.
class AwaitedAnswer : public QObject {
public:
    static constexpr int kShownAfterMs = 2000;

    AwaitedAnswer(QObject* parent, std::function<void()> changed);

    // `awaited` ("等待应答 A7K2QX") went out now; empty: its answer came.
    void Show(const QString& awaited);
    // "等待应答 A7K2QX，12 秒" once the request has waited kShownAfterMs; empty before and after.
    QString TitleText() const;

private:
    std::function<void()> m_changed;
    QString m_awaited;
    QElapsedTimer m_since;
    QTimer* m_tick = nullptr;
};

}  // namespace luckycode
