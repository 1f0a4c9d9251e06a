// A redemption run with drawing on through the real window while promo-sim misbehaves, and
// what each code must then come to.
#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "draw/Draw.h"
#include "record/RunRecord.h"
#include "redeem/RedeemRequest.h"
#include "redeem/RunNotices.h"
#include "redeem/RunRedemption.h"
#include "support/TimingMargin.h"
#include "support/WindowFixture.h"
#include "text/CodePages.h"

namespace luckycode::testing {

// What a redemption or a draw of one code must come to.
enum class Line {
    Redeemed,
    RedeemedWithLineFeed,
    Used,
    NoChances,
    Prize,
    Empty,
    Failed,          // "无应答：" and why: the request got no answer
    FailedTooLarge,  // "无应答：应答过大": the answer went past the bound of a body
};

// Which request of a code libcurl sent twice, so that a line says the service may have acted
// on both.
enum class SentTwice { Neither, Redemption, Draw };

struct CodeRow {
    Line redemption;
    Line draw;
    SentTwice twice = SentTwice::Neither;
};

struct FaultRow {
    const char* name;
    promosim::Endpoint endpoint;
    promosim::Fault fault;
    bool firstRequestOnly;       // the fault is cleared once the first request has come in
    std::vector<CodeRow> codes;  // what each code of the run comes to
};

inline void PrintTo(const FaultRow& row, std::ostream* out) {
    *out << row.name;
}

inline promosim::Fault Hang() {
    promosim::Fault f;
    f.hang = true;
    return f;
}

inline QString Expected(Line line) {
    switch (line) {
        case Line::Redeemed:
            return QStringLiteral("兑换成功，您获得了一次抽奖机会");
        case Line::RedeemedWithLineFeed:
            // promo-sim puts the line feed after the message's first escaped character.
            return QStringLiteral("兑\n换成功，您获得了一次抽奖机会");
        case Line::Used:
            return QStringLiteral("该幸运码已经被使用过了");
        case Line::NoChances:
            return QStringLiteral("您没有抽奖机会或者抽奖机会已经用完");
        case Line::FailedTooLarge:
            return QStringLiteral("应答过大");
        default:
            return {};
    }
}

// A failed request's line in the box, "无应答：" and why, or its cell in the record, "无应答（"
// and why in brackets. `reason` empty: any reason.
inline void ExpectFailed(const QString& shown, const QString& reason, bool cell) {
    if (reason.isEmpty()) {
        EXPECT_TRUE(
            shown.startsWith(cell ? QStringLiteral("无应答（") : QStringLiteral("无应答：")) &&
            shown.size() > 4)
            << shown.toStdString();
    } else {
        EXPECT_EQ(shown, cell ? QStringLiteral("无应答（%1）").arg(reason)
                              : QStringLiteral("无应答：%1").arg(reason));
    }
}

// What the record and the notice lines of one code say, against its row.
inline void ExpectCode(const RunOutcome& got, const CodeRow& row) {
    const QString redemptionTwice = GbkToQString(RedemptionSentTwiceLine()).chopped(2);
    const QString drawTwice = GbkToQString(DrawSentTwiceLine()).chopped(2);
    if (row.redemption == Line::Failed || row.redemption == Line::FailedTooLarge) {
        ASSERT_FALSE(got.lines.isEmpty());
        ExpectFailed(got.lines.front(), Expected(row.redemption), false);
        ExpectFailed(got.outcome, Expected(row.redemption), true);
    } else {
        EXPECT_EQ(got.message, Expected(row.redemption));
        EXPECT_EQ(got.lines.value(0), got.message) << "the code's own line";
    }
    switch (row.draw) {
        case Line::Prize:
            EXPECT_TRUE(IsPrizeName(got.prize)) << got.prize.toStdString();
            break;
        case Line::Failed:
        case Line::FailedTooLarge:
            ExpectFailed(got.prize, Expected(row.draw), true);
            EXPECT_FALSE(got.lines.mid(1).filter(QStringLiteral("无应答：")).isEmpty())
                << "no line says the draw got no answer";
            break;
        case Line::Empty:
            EXPECT_EQ(got.prize, QString());
            EXPECT_TRUE(got.lines.contains(QString())) << "the draw's empty line";
            break;
        default:
            EXPECT_EQ(got.prize, Expected(row.draw));
    }
    // Never silently, and never where nothing was sent twice.
    EXPECT_EQ(got.lines.contains(redemptionTwice), row.twice == SentTwice::Redemption);
    EXPECT_EQ(got.lines.contains(drawTwice), row.twice == SentTwice::Draw);
}

// Lifts the fault as soon as the first request to its endpoint has come in, from a timer on
// the window's thread (the run's waits dispatch it).
class FaultLifter {
public:
    FaultLifter(promosim::PromoSim& sim, const char* path) {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this, &sim, path] {
            for (const auto& request : sim.Log()) {
                if (request.path != path) continue;
                sim.ClearFaults();
                m_timer.stop();
                return;
            }
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

class FaultDuringRun : public WindowFixture, public ::testing::WithParamInterface<FaultRow> {
protected:
    void RunAndCheck() {
        const FaultRow& row = GetParam();
        ASSERT_FALSE(SignIn().empty());
        const std::vector<std::string> codes(promosim::DemoCodes().begin(),
                                             promosim::DemoCodes().begin() + 3);
        std::unique_ptr<FaultLifter> lifter;
        const WindowRun run = RunWithDraws(codes, [&] {
            sim.SetFault(row.endpoint, row.fault);
            if (row.firstRequestOnly)
                lifter = std::make_unique<FaultLifter>(
                    sim, row.endpoint == promosim::Endpoint::Draw ? kDrawPath : kExchangePath);
        });
        sim.ClearFaults();

        EXPECT_LT(run.largestGapMs, test::Margin(std::chrono::milliseconds(250)).count())
            << "the window's thread stood still that long";

        // Each code's entry, in the order of the list, and what came of its requests.
        ASSERT_EQ(run.outcomes.size(), row.codes.size());
        for (size_t i = 0; i < row.codes.size(); ++i) {
            SCOPED_TRACE(codes[i]);
            EXPECT_EQ(run.outcomes[i].code.toStdString(), codes[i]);
            ExpectCode(run.outcomes[i], row.codes[i]);
        }

        // Every code was asked for, in order, and each got its draw. A request that died on a
        // kept connection without a byte of answer is sent once more on a new connection, as
        // libcurl does; never more than once, and never unnoticed: a code the service saw twice
        // is never recorded as refused.
        const bool resent = row.fault.closeWithoutAnswer || row.fault.handleThenClose;
        ASSERT_EQ(run.requests.size(), codes.size());
        for (size_t i = 0; i < codes.size(); ++i) {
            const CodeRequests& asked = run.requests[i];
            SCOPED_TRACE(asked.code);
            EXPECT_EQ(asked.code, codes[i]);
            const bool exchangeResent = resent && row.endpoint == promosim::Endpoint::Exchange;
            const bool drawResent = resent && row.endpoint == promosim::Endpoint::Draw;
            EXPECT_GE(asked.exchanges.size(), 1u);
            EXPECT_LE(asked.exchanges.size(), exchangeResent ? 2u : 1u);
            EXPECT_GE(asked.draws.size(), 1u);
            EXPECT_LE(asked.draws.size(), drawResent ? 2u : 1u);
        }
        const std::vector<std::string> asked = AskedCodes();

        for (const RunRecordEntry& entry : window->Record().Entries()) {
            if (entry.code.isEmpty()) continue;
            SCOPED_TRACE(entry.code.toStdString());
            if (std::count(asked.begin(), asked.end(), entry.code.toStdString()) > 1) {
                EXPECT_NE(entry.outcome, QStringLiteral("已拒绝"));
            }
        }

        // No worker outlives its request for long, the cut-off ones included.
        EXPECT_TRUE(QTest::qWaitFor([&] { return http.LiveWorkers() == 0; }, 5000))
            << http.LiveWorkers() << " workers still running";
    }
};

}  // namespace luckycode::testing
