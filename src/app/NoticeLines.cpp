// The notice box's text, kept compactly: full blocks of lines are stored compressed.
#include "app/NoticeLines.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace luckycode {

namespace {

// Keeps a text in two stores: compressed blocks in front and plain lines, m_open, behind them. An
// append touches only the plain lines, and runs that fill a block then move to the compressed
// store. A read finds its block by first line number and goes through a cache of one block. An
// edit unpacks the blocks it touches, splices and packs again, after which the cache must be
// dropped and the blocks renumbered.
constexpr char kLineBreak[] = "\r\n";

// Splits at every CR LF, byte by byte: neither byte can be the second byte of a GBK
// character, so no character is cut. `text` empty gives one empty line.
std::vector<Text> SplitLines(std::string_view text) {
    std::vector<Text> lines;
    size_t start = 0;
    for (size_t at = text.find(kLineBreak); at != text.npos; at = text.find(kLineBreak, start)) {
        lines.emplace_back(text.substr(start, at - start));
        start = at + 2;
    }
    // The rest after the last break is a line even when empty: "a\r\n" gives "a" and "".
    lines.emplace_back(text.substr(start));
    return lines;
}

// Lines never hold CR LF, so the joined string splits back into the same lines.
Text JoinLines(std::vector<Text>::const_iterator first, std::vector<Text>::const_iterator last) {
    size_t size = 0;
    for (auto line = first; line != last; ++line) size += line->size() + 2;
    Text joined;
    joined.reserve(size);
    for (auto line = first; line != last; ++line) {
        if (line != first) joined += kLineBreak;
        joined += *line;
    }
    return joined;
}

}  // namespace

// One empty line, matching m_lineCount's initial 1.
NoticeLines::NoticeLines() : m_open(1) {}

size_t NoticeLines::BlockOf(size_t line) const {
    const auto after = std::upper_bound(
        m_blocks.begin(), m_blocks.end(), line,
        [](size_t wanted, const Block& block) { return wanted < block.firstLine; });
    return size_t(after - m_blocks.begin()) - 1;
}

// The reference holds only until another block is unpacked, which overwrites the same cache. The
// cache is keyed by index alone, so code that replaces or shifts blocks must reset m_cachedBlock.
const std::vector<Text>& NoticeLines::Unpacked(size_t block) const {
    if (m_cachedBlock != block) {
        const QByteArray joined = qUncompress(m_blocks[block].packed);
        m_cachedLines = SplitLines(std::string_view(joined.constData(), size_t(joined.size())));
        m_cachedBlock = block;
    }
    return m_cachedLines;
}

Text NoticeLines::Line(size_t index) const {
    const size_t openStart = m_lineCount - m_open.size();
    if (index >= openStart) return m_open[index - openStart];
    const size_t block = BlockOf(index);
    return Unpacked(block)[index - m_blocks[block].firstLine];
}

size_t NoticeLines::PackBlocks(const std::vector<Text>& lines, size_t end, bool wholeOnly,
                               std::vector<Block>& into) {
    size_t start = 0;
    while (start < end) {
        // A block takes lines up to its count and size; a line larger than that stands alone.
        size_t stop = start;
        size_t bytes = 0;
        // The test for stop == start lets an oversized line in, so each pass takes at least one
        // line and the loop ends.
        while (stop < end && stop - start < kBlockLines &&
               (stop == start || bytes + lines[stop].size() <= kBlockBytes)) {
            bytes += lines[stop].size() + 2;
            ++stop;
        }
        // Lines left over mean the next one did not fit, so the block is full. With 299 short
        // lines and `wholeOnly`, two blocks of 128 are packed, 43 lines stay and 256 is returned.
        const bool whole = stop < end || stop - start == kBlockLines;
        if (wholeOnly && !whole) break;
        const Text joined =
            JoinLines(lines.begin() + ptrdiff_t(start), lines.begin() + ptrdiff_t(stop));
        Block block;
        block.packed = qCompress(QByteArray(joined.data(), qsizetype(joined.size())));
        // qCompress leaves room for the worst case; give back what the result does not use.
        block.packed.squeeze();
        block.lineCount = stop - start;
        into.push_back(std::move(block));
        start = stop;
    }
    return start;
}

void NoticeLines::PackFullBlocks() {
    const size_t firstNew = m_blocks.size();
    // The last line always stays open, so that appending never unpacks a block.
    const size_t packed = PackBlocks(m_open, m_open.size() - 1, true, m_blocks);
    m_open.erase(m_open.begin(), m_open.begin() + ptrdiff_t(packed));
    Renumber(firstNew);
}

// Needs the blocks before `fromBlock` to be numbered correctly. With no block to number it still
// brings m_lineCount up to date, which Append relies on.
void NoticeLines::Renumber(size_t fromBlock) {
    size_t line =
        fromBlock == 0 ? 0 : m_blocks[fromBlock - 1].firstLine + m_blocks[fromBlock - 1].lineCount;
    for (size_t i = fromBlock; i < m_blocks.size(); ++i) {
        m_blocks[i].firstLine = line;
        line += m_blocks[i].lineCount;
    }
    m_lineCount = line + m_open.size();
}

void NoticeLines::Append(const Text& text) {
    Text& last = m_open.back();
    size_t start = 0;
    // A break split over two appends: "ab\r" then "\ncd" must give "ab" and "cd", so the CR is
    // taken back and the LF skipped.
    if (!last.empty() && last.back() == '\r' && !text.empty() && text.front() == '\n') {
        last.pop_back();
        m_open.emplace_back();
        start = 1;
    }
    std::vector<Text> lines = SplitLines(std::string_view(text).substr(start));
    m_open.back() += lines.front();
    std::move(lines.begin() + 1, lines.end(), std::back_inserter(m_open));
    PackFullBlocks();
}

void NoticeLines::ReplaceLines(size_t first, size_t count, const Text& text) {
    // Clamping `first` before `count` keeps the subtraction from wrapping.
    first = std::min(first, m_lineCount);
    count = std::min(count, m_lineCount - first);
    // Unpack every block the change touches, splice, and pack those lines again.
    const size_t openStart = m_lineCount - m_open.size();
    const size_t firstBlock = first >= openStart ? m_blocks.size() : BlockOf(first);
    const size_t spliceStart =
        firstBlock == m_blocks.size() ? openStart : m_blocks[firstBlock].firstLine;
    std::vector<Text> lines;
    size_t endBlock = firstBlock;
    for (; endBlock < m_blocks.size(); ++endBlock) {
        // The first block is taken even when `count` is 0, since the insertion point lies in it.
        if (endBlock > firstBlock && m_blocks[endBlock].firstLine >= first + count) break;
        const std::vector<Text>& unpacked = Unpacked(endBlock);
        lines.insert(lines.end(), unpacked.begin(), unpacked.end());
    }
    // Also true when the change ends in the last packed block; its lines then join the open ones
    // and are packed afresh.
    const bool reachesOpen = endBlock == m_blocks.size();
    if (reachesOpen) {
        std::move(m_open.begin(), m_open.end(), std::back_inserter(lines));
        m_open.clear();
    }

    // Gives at least one line, so m_open cannot end up empty even when every line is replaced.
    std::vector<Text> replacement = SplitLines(text);
    const auto from = lines.begin() + ptrdiff_t(first - spliceStart);
    const auto erased = lines.erase(from, from + ptrdiff_t(count));
    lines.insert(erased, std::make_move_iterator(replacement.begin()),
                 std::make_move_iterator(replacement.end()));

    std::vector<Block> packed;
    // Packed blocks follow, so leftovers cannot go to m_open and may form a short block here.
    if (!reachesOpen) PackBlocks(lines, lines.size(), false, packed);
    m_blocks.erase(m_blocks.begin() + ptrdiff_t(firstBlock),
                   m_blocks.begin() + ptrdiff_t(endBlock));
    m_blocks.insert(m_blocks.begin() + ptrdiff_t(firstBlock),
                    std::make_move_iterator(packed.begin()), std::make_move_iterator(packed.end()));
    m_cachedBlock = SIZE_MAX;
    if (reachesOpen) {
        m_open = std::move(lines);
        PackFullBlocks();
    }
    Renumber(firstBlock);
}

Text NoticeLines::WholeText() const {
    Text whole;
    for (size_t block = 0; block < m_blocks.size(); ++block) {
        // Unpacks past the cache, so the block cached for Line() stays.
        const QByteArray joined = qUncompress(m_blocks[block].packed);
        whole.append(joined.constData(), size_t(joined.size()));
        // A break always belongs here, as at least one open line follows the last block.
        whole += kLineBreak;
    }
    whole += JoinLines(m_open.begin(), m_open.end());
    return whole;
}

void NoticeLines::SetWholeText(const Text& text) {
    m_blocks.clear();
    m_open = SplitLines(text);
    // Block 0 now holds other lines, so a cached copy under that index would be stale.
    m_cachedBlock = SIZE_MAX;
    PackFullBlocks();
}

size_t NoticeLines::HeldBytes() const {
    size_t bytes = 0;
    for (const Block& block : m_blocks) bytes += size_t(block.packed.size());
    for (const Text& line : m_open) bytes += line.size();
    return bytes;
}

}  // namespace luckycode
