// The notice box's text, kept compactly: full blocks of lines are stored compressed.
#pragma once

#include <QByteArray>
#include <cstddef>
#include <vector>

#include "text/Text.h"

namespace luckycode {

// The text is one string whose lines are separated by "\r\n", as the window's edge gives it;
// a bare CR or LF stays inside its line. There is always at least one line: an empty text
// is one empty line, and a text ending in "\r\n" ends with an empty line.
//
// A long run appends tens of thousands of short, alike lines. Lines are gathered into blocks
// of a few KB, and every block but the last is kept zlib-compressed, so the text costs a
// fraction of its size. Reading a line unpacks its block once; the last block read stays
// unpacked.
class NoticeLines {
public:
    NoticeLines();

    size_t LineCount() const { return m_lineCount; }
    // The line's bytes without its line break; index < LineCount().
    Text Line(size_t index) const;

    // Appends `text` at the end of the string: each "\r\n" in it starts a new line, and a CR
    // at the end of the text followed by an LF at the start of `text` makes a line break too.
    // Costs the same however many lines there are.
    void Append(const Text& text);

    // Replaces lines [first, first + count) by `text`, whose "\r\n" separate the new lines;
    // an empty `text` leaves one empty line in their place. `count` may be 0 (insert before
    // line `first`, or after the last line when first == LineCount()).
    void ReplaceLines(size_t first, size_t count, const Text& text);

    // The whole string, lines joined by "\r\n".
    Text WholeText() const;
    void SetWholeText(const Text& text);

    // Bytes held for the text, packed and unpacked, without the cache of the last block read.
    size_t HeldBytes() const;

private:
    struct Block {
        QByteArray packed;  // the block's lines joined by "\r\n", compressed
        size_t firstLine = 0;
        size_t lineCount = 0;
    };

    // Lines in a block: enough for zlib to find the repeats among alike lines.
    static constexpr size_t kBlockLines = 128;
    static constexpr size_t kBlockBytes = 32 * 1024;

    size_t BlockOf(size_t line) const;
    const std::vector<Text>& Unpacked(size_t block) const;
    // Packs lines [0, end) into blocks appended to `into`; with `wholeOnly` a last block
    // that is not full stays unpacked. Returns the number of lines packed.
    static size_t PackBlocks(const std::vector<Text>& lines, size_t end, bool wholeOnly,
                             std::vector<Block>& into);
    // Moves full blocks from the front of the open lines into packed blocks.
    void PackFullBlocks();
    void Renumber(size_t fromBlock);

    std::vector<Block> m_blocks;
    // The last lines, not yet packed; never empty, as the last line is always here.
    std::vector<Text> m_open;
    size_t m_lineCount = 1;

    mutable size_t m_cachedBlock = SIZE_MAX;
    mutable std::vector<Text> m_cachedLines;
};

}  // namespace luckycode
