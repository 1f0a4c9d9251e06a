// A desktop of the test process's own: an Xvfb display and a session bus on which nothing runs
// but what the test starts, the notification daemon dunst on both, what dunst showed read back
// with its own control command, and the notification calls on the bus watched with
// dbus-monitor.
#pragma once

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "support/WindowProbes.h"

namespace luckycode::testing {

inline const QString kNotificationService = QStringLiteral("org.freedesktop.Notifications");

// A program of the test's that ends with the test process, however that ends.
inline std::unique_ptr<QProcess> StartHelper(const QString& program, const QStringList& arguments,
                                             const QProcessEnvironment& environment = {}) {
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    if (!environment.isEmpty()) process->setProcessEnvironment(environment);
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start();
    return process;
}

inline void StopHelper(std::unique_ptr<QProcess>& process) {
    if (!process) return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    process.reset();
}

// The first line `process` writes to its standard output, within `timeoutMs`; empty if none.
inline QString FirstLine(QProcess& process, int timeoutMs = 10000) {
    QByteArray read;
    QElapsedTimer waited;
    waited.start();
    while (!read.contains('\n') && waited.elapsed() < timeoutMs &&
           process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(100);
        read += process.readAllStandardOutput();
    }
    return QString::fromUtf8(read.left(read.indexOf('\n'))).trimmed();
}

// The display and the bus, started once for the whole test process before its first test (the
// bus address must be in place before Qt D-Bus first reads it) and stopped after the last.
// The bus starts no service on demand: only what a test starts itself is on it.
class PrivateDesktopEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        m_xvfb = StartHelper(
            QStringLiteral("Xvfb"),
            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
             QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
             QStringLiteral("tcp")});
        const QString number = FirstLine(*m_xvfb);
        ASSERT_FALSE(number.isEmpty()) << "Xvfb did not start";
        Display() = QStringLiteral(":") + number;

        ASSERT_TRUE(m_files.isValid());
        const QString config = m_files.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                       "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                       "busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                       "<auth>EXTERNAL</auth><policy context=\"default\">"
                       "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                       .arg(m_files.path())
                       .toUtf8());
        file.close();
        m_bus = StartHelper(QStringLiteral("dbus-daemon"),
                            {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                             QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        BusAddress() = FirstLine(*m_bus);
        ASSERT_FALSE(BusAddress().isEmpty()) << "dbus-daemon did not start";
        qputenv("DBUS_SESSION_BUS_ADDRESS", BusAddress().toUtf8());
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
            << QDBusConnection::sessionBus().lastError().message().toStdString();
    }

    void TearDown() override {
        StopHelper(m_bus);
        StopHelper(m_xvfb);
    }

    static QString& Display() {
        static QString display;
        return display;
    }
    static QString& BusAddress() {
        static QString address;
        return address;
    }

private:
    QTemporaryDir m_files;
    std::unique_ptr<QProcess> m_xvfb;
    std::unique_ptr<QProcess> m_bus;
};

// The environment the desktop's programs run in: its display and its bus.
inline QProcessEnvironment DesktopEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), PrivateDesktopEnvironment::Display());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       PrivateDesktopEnvironment::BusAddress());
    return environment;
}

// One notification as dunst keeps it in its history.
struct ShownNotification {
    QString appName;
    QString summary;
    QString body;
    uint id = 0;
};

// dunst on the private desktop, every notification kept on the screen until it is closed (so
// that a test reads what is shown, not what timed out), duplicates not merged; stopped with the
// object.
class Dunst {
public:
    Dunst() {
        EXPECT_TRUE(m_files.isValid());
        const QString config = m_files.filePath(QStringLiteral("dunstrc"));
        QFile file(config);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "[global]\n    timeout = 0\n    stack_duplicates = false\n    show_indicators = no\n"
            "[urgency_low]\n    timeout = 0\n[urgency_normal]\n    timeout = 0\n"
            "[urgency_critical]\n    timeout = 0\n");
        file.close();
        m_process = StartHelper(QStringLiteral("dunst"), {QStringLiteral("-conf"), config},
                                DesktopEnvironment());
        const bool registered = QTest::qWaitFor(
            [] {
                return QDBusConnection::sessionBus().interface()->isServiceRegistered(
                    kNotificationService);
            },
            kWindowBound);
        EXPECT_TRUE(registered) << "dunst did not take the notification service: "
                                << m_process->readAllStandardError().toStdString();
    }
    ~Dunst() {
        StopHelper(m_process);
        // Gone from the bus before the next test looks for it.
        EXPECT_TRUE(QTest::qWaitFor(
            [] {
                return !QDBusConnection::sessionBus().interface()->isServiceRegistered(
                    kNotificationService);
            },
            kWindowBound));
    }

    // dunstctl with `arguments`, its standard output.
    static QByteArray Control(const QStringList& arguments) {
        QProcess control;
        control.setProcessEnvironment(DesktopEnvironment());
        control.start(QStringLiteral("dunstctl"), arguments);
        control.waitForFinished(10000);
        EXPECT_EQ(control.exitCode(), 0) << "dunstctl " << arguments.join(u' ').toStdString()
                                         << ": " << control.readAllStandardError().toStdString();
        return control.readAllStandardOutput();
    }
    // How many notifications are on the screen now.
    static int Displayed() {
        return Control({QStringLiteral("count"), QStringLiteral("displayed")}).trimmed().toInt();
    }
    // Closes every notification on the screen and gives each one dunst has shown since it
    // started, oldest first (a notification replaced in place is there once, as it was last).
    static std::vector<ShownNotification> CloseAllAndReadHistory() {
        Control({QStringLiteral("close-all")});
        EXPECT_TRUE(QTest::qWaitFor([] { return Displayed() == 0; }, kWindowBound));
        std::vector<ShownNotification> shown;
        const QJsonArray history = QJsonDocument::fromJson(Control({QStringLiteral("history")}))
                                       .object()[QStringLiteral("data")]
                                       .toArray()
                                       .at(0)
                                       .toArray();
        for (const QJsonValue& entry : history) {
            const QJsonObject fields = entry.toObject();
            const auto data = [&](const char* name) {
                return fields.value(QString::fromLatin1(name))
                    .toObject()
                    .value(QStringLiteral("data"));
            };
            shown.insert(shown.begin(), {data("appname").toString(), data("summary").toString(),
                                         data("body").toString(), uint(data("id").toInt())});
        }
        return shown;
    }
    // Chooses the default action of the notification on the screen, as a click on it does.
    static void ChooseDefaultAction() { Control({QStringLiteral("action"), QStringLiteral("0")}); }

private:
    QTemporaryDir m_files;
    std::unique_ptr<QProcess> m_process;
};

// One Notify call to the notification service, as the bus carried it.
struct NotifyCall {
    double time = 0;  // seconds, as dbus-monitor stamped it
    QString appName;
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QStringList hints;  // the names of its hints
    int expireMs = 0;
    bool answered = false;   // the call's answer came
    std::optional<uint> id;  // the service's id of the notification; none for an error
    QString error;           // the error's name, when the answer was one
};

// Every Notify call on the private bus from construction on, and the service's answer to each,
// read from dbus-monitor as they come.
class NotifyWatch {
public:
    NotifyWatch() {
        m_process = StartHelper(
            QStringLiteral("dbus-monitor"),
            {QStringLiteral("--address"), PrivateDesktopEnvironment::BusAddress(),
             QStringLiteral("type='method_call',interface='org.freedesktop.Notifications',"
                            "member='Notify'"),
             QStringLiteral("type='method_return'"), QStringLiteral("type='error'")});
        // It says so when it has become a monitor of the bus.
        EXPECT_TRUE(QTest::qWaitFor([this] { return Read(), m_monitoring; }, kWindowBound))
            << "dbus-monitor did not start";
    }
    ~NotifyWatch() { StopHelper(m_process); }

    // The calls so far, each with its answer once that came.
    const std::vector<NotifyCall>& Calls() {
        Read();
        return m_calls;
    }
    // Waits until `count` calls have been answered; false after `timeoutMs`.
    bool WaitForAnswered(size_t count, int timeoutMs = kWindowBound) {
        return QTest::qWaitFor(
            [&] {
                const std::vector<NotifyCall>& calls = Calls();
                return calls.size() >= count &&
                       std::all_of(calls.begin(), calls.begin() + qsizetype(count),
                                   [](const NotifyCall& call) { return call.answered; });
            },
            timeoutMs);
    }

private:
    struct Message {
        QString header;
        QStringList lines;
    };

    void Read() {
        m_pending += QString::fromUtf8(m_process->readAllStandardOutput());
        // A message is whole once the next one has begun; the last one waits for that.
        static const QRegularExpression start(
            QStringLiteral("^(method call|method return|signal|error) time="),
            QRegularExpression::MultilineOption);
        for (;;) {
            const QRegularExpressionMatch first = start.match(m_pending);
            if (!first.hasMatch()) return;
            const QRegularExpressionMatch next = start.match(m_pending, first.capturedEnd());
            const bool whole = next.hasMatch();
            // dbus-monitor writes a message at once: the last one is whole when it ends a line
            // that ends a message (an answer's last value, or the call's int32 expire time).
            const QString text = m_pending.mid(
                first.capturedStart(), whole ? next.capturedStart() - first.capturedStart() : -1);
            if (!whole && !LooksWhole(text)) return;
            m_pending.remove(0, first.capturedStart() + text.size());
            QStringList lines = text.split(u'\n');
            const QString header = lines.takeFirst();
            Take({header, lines});
        }
    }

    static bool LooksWhole(const QString& text) {
        if (!text.endsWith(u'\n')) return false;
        const QString header = text.left(text.indexOf(u'\n'));
        if (header.contains(QStringLiteral("member=Notify")))
            return text.contains(QRegularExpression(QStringLiteral("\n   int32 -?\\d+\n$")));
        return true;
    }

    static QString Field(const QString& header, const char* name) {
        const QRegularExpression field(QStringLiteral("\\b%1=([^ ;]+)").arg(QLatin1String(name)));
        return field.match(header).captured(1);
    }

    // The values at the top level of a message: strings whole (over several lines when they
    // hold line breaks), numbers, and for an array the lines inside it.
    static std::vector<QStringList> Values(const QStringList& lines) {
        std::vector<QStringList> values;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString& line = lines[i];
            if (!line.startsWith(QStringLiteral("   ")) || line.startsWith(QStringLiteral("    ")))
                continue;
            const QString value = line.mid(3);
            if (value.startsWith(QStringLiteral("string \""))) {
                QString text = value.mid(8);
                while (!text.endsWith(u'"') && i + 1 < lines.size()) text += u'\n' + lines[++i];
                text.chop(1);
                values.push_back({text});
            } else if (value.startsWith(QStringLiteral("array ["))) {
                QStringList inside;
                while (i + 1 < lines.size() && lines[i + 1] != QStringLiteral("   ]"))
                    inside << lines[++i];
                ++i;
                values.push_back(inside);
            } else {
                values.push_back({value.section(u' ', 1)});
            }
        }
        return values;
    }

    static QStringList StringsIn(const QStringList& lines, const QString& indent) {
        QStringList strings;
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].startsWith(indent + QStringLiteral("string \"")) &&
                (indent.size() < 9 || lines[i - 1].trimmed() == QStringLiteral("dict entry(")))
                strings << lines[i].mid(indent.size() + 8).chopped(1);
        return strings;
    }

    void Take(const Message& message) {
        if (message.header.contains(QStringLiteral("NameAcquired")) ||
            message.header.contains(QStringLiteral("NameLost")))
            m_monitoring = true;
        if (message.header.startsWith(QStringLiteral("method call")) &&
            message.header.contains(QStringLiteral("member=Notify"))) {
            const std::vector<QStringList> values = Values(message.lines);
            if (values.size() < 8) return;
            NotifyCall call;
            call.time = Field(message.header, "time").toDouble();
            call.appName = values[0].value(0);
            call.replacesId = values[1].value(0).toUInt();
            call.appIcon = values[2].value(0);
            call.summary = values[3].value(0);
            call.body = values[4].value(0);
            call.actions = StringsIn(values[5], QStringLiteral("      "));
            call.hints = StringsIn(values[6], QStringLiteral("         "));
            call.expireMs = values[7].value(0).toInt();
            m_callers.push_back({Field(message.header, "sender"), Field(message.header, "serial")});
            m_calls.push_back(call);
        } else if (message.header.startsWith(QStringLiteral("method return")) ||
                   message.header.startsWith(QStringLiteral("error"))) {
            const std::pair<QString, QString> caller{Field(message.header, "destination"),
                                                     Field(message.header, "reply_serial")};
            for (size_t i = 0; i < m_calls.size(); ++i) {
                if (m_callers[i] != caller) continue;
                m_calls[i].answered = true;
                if (message.header.startsWith(QStringLiteral("error")))
                    m_calls[i].error = Field(message.header, "error_name");
                else if (!message.lines.isEmpty())
                    m_calls[i].id = message.lines[0].section(u' ', -1).toUInt();
            }
        }
    }

    std::unique_ptr<QProcess> m_process;
    QString m_pending;
    bool m_monitoring = false;
    std::vector<NotifyCall> m_calls;
    std::vector<std::pair<QString, QString>> m_callers;  // each call's sender and serial
};

// What the test process writes to standard error while it lives (the tool's one line about a
// missing notification service among it).
class CapturedStandardError {
public:
    CapturedStandardError() {
        EXPECT_TRUE(m_file.open());
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~CapturedStandardError() {
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
    CapturedStandardError(const CapturedStandardError&) = delete;
    CapturedStandardError& operator=(const CapturedStandardError&) = delete;

    // The lines written so far.
    QStringList Lines() const {
        std::fflush(stderr);
        QFile written(m_file.fileName());
        if (!written.open(QIODevice::ReadOnly)) return {};
        return QString::fromLocal8Bit(written.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};

}  // namespace luckycode::testing
