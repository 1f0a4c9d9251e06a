// Times JsUnescape and PercentDecodeUtf8 on a 2 KB answer against QJSEngine doing the same.
#include <QCoreApplication>
#include <QJSEngine>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "BenchTable.h"
#include "redeem/RandomFraction.h"
#include "text/JsUnescape.h"
#include "text/CodePages.h"

namespace {

using namespace luckycode;
using Clock = std::chrono::steady_clock;

// A redemption answer as the service writes it: JSON with \u escapes, escaped slashes,
// percent sequences and plain ASCII, about 2 KB.
Text RedemptionAnswer() {
    Text answer =
        "{\"ret\":\"0\",\"msg\":\"\\u606d\\u559c\\u60a8\\u83b7\\u5f97\\u4e00\\u6b21"
        "\\u62bd\\u5956\\u673a\\u4f1a\",\"data\":[";
    for (int i = 0; answer.size() < 2000; ++i) {
        answer += "{\"id\":" + std::to_string(i) +
                  ",\"url\":\"http:\\/\\/hostA.invalid\\/a%2Fb?x=1\",\"name\":\"\\u5956\\u54c1"
                  "%u4E2D\",\"note\":\"it's\"},";
    }
    return answer + "{}]}";
}

// A draw answer: percent-encoded UTF-8, about 2 KB.
Text DrawAnswer() {
    Text answer = "{\"ret\":\"0\",\"sPackageName\":\"";
    while (answer.size() < 2000) answer += "%E5%A5%96%E5%93%81%20gift%2C%E4%B8%AD%E5%9B%BD ";
    return answer + "\"}";
}

// Median time of one call, in microseconds, over `rounds` rounds of `calls` calls.
double MedianMicroseconds(int rounds, int calls, const std::function<void()>& call) {
    std::vector<double> perCall;
    for (int r = 0; r < rounds; ++r) {
        auto begin = Clock::now();
        for (int i = 0; i < calls; ++i) call();
        std::chrono::duration<double, std::micro> elapsed = Clock::now() - begin;
        perCall.push_back(elapsed.count() / calls);
    }
    std::sort(perCall.begin(), perCall.end());
    return perCall[perCall.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Text answer = RedemptionAnswer();
    const Text drawAnswer = DrawAnswer();
    const QString statement = QStringLiteral("function xx(){var x='") +
                              GbkToQString(PrepareScriptLiteral(answer)) +
                              QStringLiteral("';return unescape(x);}");

    // The engine's answer must be ours, or the comparison means nothing.
    Text engineResult;
    size_t sink = 0;
    double engine = MedianMicroseconds(5, 20, [&] {
        QJSEngine scriptEngine;
        scriptEngine.evaluate(statement);
        QJSValue result = scriptEngine.globalObject().property(QStringLiteral("xx")).call();
        engineResult = RestorePlaceholders(QStringToGbk(result.toString()));
    });
    double unescape = MedianMicroseconds(7, 500, [&] { sink += JsUnescape(answer).size(); });
    double percent =
        MedianMicroseconds(7, 500, [&] { sink += PercentDecodeUtf8(drawAnswer).size(); });
    if (engineResult != JsUnescape(answer)) {
        std::fprintf(stderr, "JsUnescape and QJSEngine disagree on the answer\n");
        return 1;
    }

    using luckycode::bench::BenchRow;
    BenchRow("script", "JsUnescape, 2 KB answer, vs QJSEngine (created per call)", {unescape, "us"},
             {engine, "us"}, "measured < 100 us", unescape < 100);
    BenchRow("script", "PercentDecodeUtf8, 2 KB draw answer, vs QJSEngine", {percent, "us"},
             {engine, "us"}, "< 0.01", percent < engine / 100);
    if (sink == 0) return 1;  // keeps the measured calls from being optimised away
    return 0;
}
