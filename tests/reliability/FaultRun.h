// A redemption run with drawing on through the real window while promo-sim misbehaves, and
// what each code's notice lines must then read.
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

#include "app/RunRecord.h"
#include "draw/Draw.h"
#include "redeem/RedeemRequest.h"
#include "redeem/RunNotices.h"
#include "redeem/RunRedemption.h"
#include "support/TimingMargin.h"
#include "support/WindowFixture.h"
#include "text/CodePages.h"

namespace luckycode::testing {

// What one notice line must hold.
enum class Line {
    Redeemed,
    RedeemedWithLineFeed,
    Used,
    NoChances,
    Prize,
    Empty,
    Failed,               // "无应答：" and why: the request got no answer
    FailedTooLarge,       // "无应答：应答过大": the answer went past the bound of a body
    RedemptionSentTwice,  // the line after an answer to a redemption libcurl sent twice
    DrawSentTwice,        // the same after a draw
};

struct FaultRow {
    const char* name;
    promosim::Endpoint endpoint;
    promosim::Fault fault;
    bool firstRequestOnly;    // the fault is cleared once the first request has come in
    std::vector<Line> lines;  // per code: its redemption line(s), then its draw line(s)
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
        case Line::RedemptionSentTwice:
            return GbkToQString(RedemptionSentTwiceLine()).chopped(2);
        case Line::DrawSentTwice:
            return GbkToQString(DrawSentTwiceLine()).chopped(2);
        case Line::FailedTooLarge:
            return QStringLiteral("无应答：应答过大");
        default:
            return {};
    }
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

        const std::vector<Text>& lines = run.lines;
        ASSERT_EQ(lines.size(), row.lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            const QString shown = GbkToQString(lines[i]);
            SCOPED_TRACE("line " + std::to_string(i));
            if (row.lines[i] == Line::Failed) {
                EXPECT_TRUE(shown.startsWith(QStringLiteral("无应答：")) && shown.size() > 4)
                    << shown.toStdString();
            } else if (row.lines[i] == Line::Prize) {
                const auto& names = promosim::PrizeNames();
                EXPECT_NE(std::find(names.begin(), names.end(), shown.toStdString()), names.end())
                    << shown.toStdString();
            } else {
                EXPECT_EQ(shown, Expected(row.lines[i]));
            }
        }

        // Every code was asked for, in order, and each got its draw. A request that died on a
        // kept connection without a byte of answer is sent once more on a new connection, as
        // libcurl does; never more than once, and never unnoticed: a code the service saw twice
        // is never recorded as refused.
        const bool resent = row.fault.closeWithoutAnswer || row.fault.handleThenClose;
        const std::vector<std::string> asked = AskedCodes();
        std::vector<std::string> distinct = asked;
        if (resent && row.endpoint == promosim::Endpoint::Exchange)
            distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        EXPECT_EQ(distinct, codes);
        EXPECT_LE(asked.size(), 2 * codes.size());
        const size_t draws = Requests(kDrawPath).size();
        if (resent && row.endpoint == promosim::Endpoint::Draw) {
            EXPECT_GE(draws, codes.size());
            EXPECT_LE(draws, 2 * codes.size());
        } else {
            EXPECT_EQ(draws, codes.size());
        }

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
