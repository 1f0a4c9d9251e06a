// Cleaning and splitting the pasted code list.
#include "text/CodeListText.h"

namespace luckycode {

// Walking by whole characters keeps two neighbours from being taken for a full-width space: B0 A1
// A1 A2 is read as B0 A1 and A1 A2, so both stay.
Text RemoveSpaces(const Text& text) {
    Text result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            if (text[i] != ' ') result += text[i];
            ++i;
            continue;
        }
        if (i + 1 >= text.size()) break;  // a lead byte without its trail byte is dropped
        if (!(text[i] == '\xA1' && text[i + 1] == '\xA1')) result.append(text, i, 2);
        i += 2;
    }
    return result;
}

std::vector<Text> SplitText(const Text& text, const Text& delimiter) {
    std::vector<Text> items;
    if (text.empty()) return items;
    if (delimiter.empty()) {
        items.push_back(text);
        return items;
    }
    size_t pieceStart = 0;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, delimiter.size(), delimiter) == 0) {
            items.push_back(text.substr(pieceStart, i - pieceStart));
            i += delimiter.size();
            pieceStart = i;
        } else {
            // Stepping over both bytes keeps a delimiter from matching a trail byte. A lone lead
            // byte at the end carries `i` past the size, which just ends the loop.
            i += static_cast<unsigned char>(text[i]) >= 0x80 ? 2 : 1;
        }
    }
    // With "," as delimiter, "a,,b," gives "a", "" and "b": after the last comma `pieceStart`
    // equals the size, so no empty item follows.
    if (pieceStart < text.size()) items.push_back(text.substr(pieceStart));
    return items;
}

}  // namespace luckycode
