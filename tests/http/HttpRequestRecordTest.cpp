// Tests of the request record's layout: counts, trailing bytes, short buffers.
#include <gtest/gtest.h>

#include <optional>

#include "http/HttpRequestRecord.h"

namespace luckycode {
namespace {

// Both ways of reading must agree: copying out of the buffer and taking it over.
std::optional<HttpRequestRecord> ReadBothWays(const Bytes& buffer) {
    // The lvalue goes to the copying form; the temporary made on the next line is what can be
    // taken over, so the caller's buffer stays whole.
    auto copied = ReadRecord(buffer);
    auto taken = ReadRecord(Bytes(buffer));
    EXPECT_EQ(copied.has_value(), taken.has_value());
    // Slots are compared only when both reads succeeded, since dereferencing an empty optional is
    // undefined.
    if (copied && taken) {
        EXPECT_EQ(copied->slot, taken->slot);
    }
    return copied;
}

TEST(HttpRequestRecord, SevenEmptySlotsAreSevenZeroCounts) {
    // Seven counts of four bytes each make 28.
    EXPECT_EQ(WriteRecord({}), Bytes(28, '\0'));
}

TEST(HttpRequestRecord, CountsAreLittleEndianAndSlotsKeepZeroBytes) {
    HttpRequestRecord record;
    // 300 is 0x012C, so the count's low byte 2C must come first, then 01.
    record.slot[0] = Bytes(300, 'x');
    // The explicit length keeps the zero byte; without it the string would end after "a".
    record.slot[4] = Bytes("a\0b", 3);
    record.slot[6] = "\xD5\xE6";
    const Bytes written = WriteRecord(record);
    EXPECT_EQ(written.substr(0, 4), Bytes("\x2C\x01\x00\x00", 4));
    const auto read = ReadBothWays(written);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->slot, record.slot);
}

TEST(HttpRequestRecord, BytesBeyondTheSeventhEntryAreIgnored) {
    // A worker's shorter record written over the caller's longer one.
    HttpRequestRecord caller;
    caller.slot[3] = "X-Long: header line\r\n";
    HttpRequestRecord worker;
    worker.slot[0] = "body";
    Bytes buffer = WriteRecord(caller);
    const Bytes shorter = WriteRecord(worker);
    // The shorter record is 28 + 4 = 32 bytes and the longer 28 + 21 = 49, so 17 stale bytes
    // remain behind it.
    buffer.replace(0, shorter.size(), shorter);
    const auto read = ReadBothWays(buffer);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->slot, worker.slot);
}

TEST(HttpRequestRecord, ShortBufferIsAFailedRead) {
    HttpRequestRecord record;
    record.slot[6] = "\xD5\xE6";
    // This is 30 bytes: 24 for six empty entries, a count of 2 at offset 24, then its two bytes.
    const Bytes whole = WriteRecord(record);
    const struct {
        const char* name;
        Bytes buffer;
    } rows[] = {
        {"empty", Bytes()},
        {"six entries", whole.substr(0, 24)},
        {"half a count", whole.substr(0, 26)},
        {"count without its bytes", whole.substr(0, whole.size() - 1)},
        {"count past the end", Bytes(24, '\0') + Bytes("\xFF\xFF\xFF\xFF", 4)},
    };
    for (const auto& row : rows) EXPECT_FALSE(ReadBothWays(row.buffer)) << row.name;
    EXPECT_TRUE(ReadBothWays(whole));
}

}  // namespace
}  // namespace luckycode
