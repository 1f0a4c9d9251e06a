// Fuzzes reading a redemption answer: its "ret", its message and the outcome they give.
#include <cstdlib>
#include <string>

#include "text/AnswerText.h"
#include "redeem/CodeOutcome.h"
#include "redeem/RedeemRequest.h"
#include "redeem/RunRedemption.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace luckycode;
    const Bytes answer(reinterpret_cast<const char*>(data), size);
    (void)AnswerRet(AsText(answer));
    const Text message = AnswerMessage(answer);
    HttpFetchReport report;
    report.status = 200;
    const ClassifiedAnswer classified =
        ClassifyRedemption(answer.substr(0, kAnswerHeadBytes), message, report);
    if (OutcomeText(classified).empty()) abort();
    return 0;
}
