// The check of a code list before a run that retries: blanks, empty lines and repeats.
#pragma once

#include <vector>

#include "text/Text.h"

namespace luckycode {

struct CheckedCodeList {
    std::vector<Text> codes;  // in the list's order, each once
    int repeated = 0;         // lines dropped as a repeat of an earlier code
    int empty = 0;            // lines dropped as empty
};

// Trims blanks (spaces, tabs, full-width spaces) at both ends of each item, then drops empty
// items and items equal to an earlier one (the first is kept), keeping the order.
CheckedCodeList CheckCodeList(const std::vector<Text>& items);

// The notice line that says what was dropped, "跳过 3 行：2 个重复，1 个空行\r\n" (GBK); empty
// when nothing was.
Text DroppedLinesNotice(const CheckedCodeList& checked);

}  // namespace luckycode
