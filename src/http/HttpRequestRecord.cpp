// Writing and reading the seven-slot request record of the hand-over.
#include "http/HttpRequestRecord.h"

#include <array>
#include <cstdint>
#include <utility>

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

namespace {

// Where each of the seven entries' bytes start and how many there are; empty when the buffer
// ends before the seventh entry is complete.
std::optional<std::array<std::pair<size_t, size_t>, 7>> LocateSlots(const Bytes& buffer) {
    std::array<std::pair<size_t, size_t>, 7> slots;
    size_t pos = 0;
    for (auto& [start, count] : slots) {
        if (buffer.size() - pos < 4) return std::nullopt;
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<uint32_t>(static_cast<unsigned char>(buffer[pos + i])) << (8 * i);
        pos += 4;
        if (buffer.size() - pos < value) return std::nullopt;
        start = pos;
        count = value;
        pos += value;
    }
    return slots;
}

}  // namespace

std::optional<HttpRequestRecord> ReadRecord(const Bytes& buffer) {
    const auto slots = LocateSlots(buffer);
    if (!slots) return std::nullopt;
    HttpRequestRecord record;
    for (size_t i = 0; i < 7; ++i)
        record.slot[i].assign(buffer, (*slots)[i].first, (*slots)[i].second);
    return record;
}

std::optional<HttpRequestRecord> ReadRecord(Bytes&& buffer) {
    const auto slots = LocateSlots(buffer);
    if (!slots) return std::nullopt;
    HttpRequestRecord record;
    for (size_t i = 1; i < 7; ++i)
        record.slot[i].assign(buffer, (*slots)[i].first, (*slots)[i].second);
    // Slot 0 follows its count at the very start: shift it down within the same memory.
    buffer.erase(0, 4);
    buffer.resize((*slots)[0].second);
    record.slot[0] = std::move(buffer);
    return record;
}

}  // namespace luckycode
