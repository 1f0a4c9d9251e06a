// Code-page conversions between GBK, BIG5, UTF-8 and UTF-16, and percent decoding.
#pragma once

#include <QString>

#include "text/Text.h"

namespace luckycode {

// UTF-8 bytes (taken as a Text) to GBK; unrepresentable characters become "?".
Text Utf8ToAnsi(const Text& text);
// BIG5 to GBK, characters unchanged; a character GBK cannot hold ends the result.
Text Big5ToGbk(const Text& text);
// Traditional characters replaced by simplified ones, one character for one.
Text SimplifyChinese(const Text& text);
Text Big5ToGbkSimplified(const Text& text);
// UTF-8 bytes (zeros allowed) to GBK; the result ends at its first zero byte.
Text Utf8BytesToGbk(const Bytes& bytes);
// UTF-16LE code units of a GBK Text with the terminating zero unit; empty for an empty Text.
Bytes GbkToUtf16(const Text& text);
// Each "%" with the two positions after it becomes one byte (see the tests), then UTF-8 to GBK.
Text PercentDecodeUtf8(const Text& text);

// The window's edge: GBK bytes to and from Unicode. A character GBK cannot hold becomes "?".
QString GbkToQString(const Text& text);
Text QStringToGbk(const QString& text);

// The one way a Chinese text of the source becomes a Text: a UTF-8 literal, `Gbk("无应答：")`,
// or one with values in it, `Gbk(QStringLiteral("%1/%2").arg(done).arg(total))`.
Text Gbk(const char* utf8);
Text Gbk(const QString& text);

}  // namespace luckycode
