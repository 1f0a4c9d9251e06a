// The caption and the first notice text, kept enciphered and filled in at creation.
#pragma once

#include "text/Text.h"

namespace luckycode {

class MainWindow;

// The two enciphered constants, key "wqmzt". Kept enciphered so that neither text stands in the
// executable as plain text in any code page: a search of the binary does not find it, and
// changing it there means enciphering the new text with the key.
const Text& CaptionCipher();
const Text& NoticeCipher();

// Deciphers the two constants and sets the caption and the whole notice text. A constant that
// does not fit the key leaves that text empty; nothing is reported.
void FillWindowTexts(MainWindow& window);
// The same with the given constants.
void FillWindowTexts(MainWindow& window, const Text& captionCipher, const Text& noticeCipher);

}  // namespace luckycode
