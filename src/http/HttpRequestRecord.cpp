// Writing and reading the seven-slot request record of the hand-over.
#include "http/HttpRequestRecord.h"

#include <cstdint>

namespace luckycode {

Bytes WriteRecord(const HttpRequestRecord& record) {
    Bytes out;
    size_t total = 0;
    for (const Bytes& slot : record.slot) total += 4 + slot.size();
    out.reserve(total);
    for (const Bytes& slot : record.slot) {
        const auto count = static_cast<uint32_t>(slot.size());
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<char>((count >> shift) & 0xFF));
        out += slot;
    }
    return out;
}

std::optional<HttpRequestRecord> ReadRecord(const Bytes& buffer) {
    HttpRequestRecord record;
    size_t pos = 0;
    for (Bytes& slot : record.slot) {
        if (buffer.size() - pos < 4) return std::nullopt;
        uint32_t count = 0;
        for (int i = 0; i < 4; ++i)
            count |= static_cast<uint32_t>(static_cast<unsigned char>(buffer[pos + i])) << (8 * i);
        pos += 4;
        if (buffer.size() - pos < count) return std::nullopt;
        slot.assign(buffer, pos, count);
        pos += count;
    }
    return record;
}

}  // namespace luckycode
