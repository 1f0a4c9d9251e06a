// Fuzzes cutting marker-delimited pieces out of server answers.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

#include "text/DelimitedText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace luckycode;
    FuzzedDataProvider provider(data, size);
    // The range takes in negative starts and, as the source may be shorter than 64, starts past
    // its end.
    const int start = provider.ConsumeIntegralInRange<int>(-2, 64);
    const bool matchCase = provider.ConsumeBool();
    const Text left = provider.ConsumeRandomLengthString(16);
    const Text right = provider.ConsumeRandomLengthString(16);
    // Taken last, because it uses up all the input that is left.
    const Text source = provider.ConsumeRemainingBytesAsString();

    // Every piece is a part of the source.
    Text between = TextBetween(source, left, right, start, matchCase);
    if (!between.empty() && source.find(between) == Text::npos) abort();
    Text before = TextBefore(source, left, start, !matchCase);
    // The text before a marker must be the very beginning of the source, not just some part of it;
    // an empty result passes.
    if (source.compare(0, before.size(), before) != 0) abort();
    return 0;
}
