// The check of a code list before a run that retries: blanks, empty lines and repeats.
#pragma once

#include <vector>

#include "text/Text.h"

namespace luckycode {

struct CheckedCodeList {
    std::vector<Text> codes;  // in the list's order, each once
    int repeated = 0;         // lines dropped as a repeat of an earlier code
    int empty = 0;            // lines dropped as empty
    // Lines that do not have a code's shape: the line's number in the box, from 1, and its text.
    std::vector<std::pair<int, Text>> unlikeCodes;
    bool unlikeCodesSent = false;  // the plain run sends them as the list says
    int doneBefore = 0;            // codes the account signed in redeemed before, not sent again
};

// Trims blanks (spaces, tabs, full-width spaces) at both ends of each item, then drops empty
// items, items equal to an earlier one (the first is kept) and items without a code's shape
// (named in unlikeCodes), keeping the order.
CheckedCodeList CheckCodeList(const std::vector<Text>& items);

// The list as the plain run sends it, every line as it stands; the lines without a code's shape
// are named.
CheckedCodeList PlainCodeList(const std::vector<Text>& lines);

// The notice lines of a list's check, GBK with CR LF: what was dropped ("跳过 3 行：2 个重复，1
// 个空行，…"), each line unlike a code ("第 3 行不像幸运码：…", the first few), and the codes
// already redeemed that are not sent ("跳过 2 个本帐号已兑换的码"); empty when there is nothing to
// say.
Text DroppedLinesNotice(const CheckedCodeList& checked);

}  // namespace luckycode
