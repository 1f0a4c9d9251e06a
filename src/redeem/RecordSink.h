// Where a run keeps what it did: the one receiver of its typed results, apart from the window's
// controls.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "draw/Draw.h"
#include "redeem/CodeOutcome.h"
#include "redeem/RunResults.h"

namespace luckycode {

// Implemented by the run record (and by fakes in tests); told on the window's thread in the
// order things happen. A new fact about a request rides inside its result type.
class RecordSink {
public:
    virtual ~RecordSink() = default;

    // The codes of a run's list, at its start: those never sent are still to be redeemed.
    virtual void Listed(const std::vector<Text>& codes) = 0;
    // Right before a request goes out: the redemption of `request.code`, or (`draw`) the draw of
    // its chance, the code empty for a manual draw. False when the request must not go out
    // because what comes of it could not be kept; the sink has said why.
    virtual bool Sending(const RunRequest& request) = 0;
    // A code's answer, right after the notice line it stands for; gives the code's entry for the
    // draw that follows. Also the memory of a request that may have reached the service unseen.
    virtual size_t CodeAnswered(const CodeResult& result) = 0;
    // The draw of the chance that the code of entry `codeEntry` brought; with none, an entry of
    // its own.
    virtual void DrawAnswered(const RunDrawResult& result, std::optional<size_t> codeEntry) = 0;
    // The draw of entry `codeEntry`'s chance was not sent: the chance is still there.
    virtual void DrawNotSent(size_t codeEntry) = 0;
    virtual void ManualDrawAnswered(const DrawResult& result) = 0;

    // Why `code`'s earlier request may have reached the service unseen; None when nothing is
    // known (see MayHaveArrivedUnseen).
    virtual EarlierRequest EarlierRequestOf(const Text& code) const = 0;
    // Whether an entry says `account` redeemed `code` before.
    virtual bool RedeemedBefore(const Text& code, const Text& account) const = 0;
    // How many codes "复制未兑换的码" would copy now, those of earlier runs among them.
    virtual size_t UnredeemedCount() const = 0;
};

}  // namespace luckycode
