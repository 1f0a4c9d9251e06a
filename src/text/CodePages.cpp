// Code-page conversions between GBK, BIG5, UTF-8 and UTF-16, and percent decoding, on ICU.
#include "text/CodePages.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/utf16.h>

#include <array>
#include <memory>
#include <unordered_map>

namespace luckycode {
namespace {

// The values index both arrays in ThreadConverter, so the order here must match the order of its
// names, and a new entry needs both arrays enlarged.
enum class CodePage { Gbk, Big5, Utf8 };

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// Bytes that are not valid in their code page decode as "?", the mark a character GBK cannot
// hold gets too, so every conversion to GBK can go on after them.
void DecodeInvalidAsQuestionMark(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                                 UConverterCallbackReason reason, UErrorCode* error) {
    // Reasons above UCNV_IRREGULAR are reset, close and clone notices, not bad bytes; writing a
    // "?" for them would add text that has no input behind it.
    if (reason > UCNV_IRREGULAR) return;
    *error = U_ZERO_ERROR;
    // ICU arrives here with the error already set; clearing it is what lets the conversion
    // continue after the "?".
    const UChar questionMark = u'?';
    ucnv_cbToUWriteUChars(args, &questionMark, 1, 0, error);
}

// ICU converters are not thread-safe, so every thread keeps its own, opened on first use.
UConverter* ThreadConverter(CodePage codePage) {
    thread_local std::array<ConverterPtr, 3> converters;
    ConverterPtr& slot = converters[static_cast<size_t>(codePage)];
    if (!slot) {
        static constexpr std::array<const char*, 3> names = {"windows-936-2000", "windows-950-2000",
                                                             "UTF-8"};
        UErrorCode status = U_ZERO_ERROR;
        slot.reset(ucnv_open(names[static_cast<size_t>(codePage)], &status));
        // The slot stays empty after a failed open, so the next call tries again. Decode and
        // Encode turn the null pointer into an empty result.
        if (U_FAILURE(status)) {
            slot.reset();
            return nullptr;
        }
        ucnv_setToUCallBack(slot.get(), DecodeInvalidAsQuestionMark, nullptr, nullptr, nullptr,
                            &status);
        // This is the character the substitute callback in Encode writes. The from-Unicode
        // callback itself is not set here, because Encode chooses it on each call.
        ucnv_setSubstChars(slot.get(), "?", 1, &status);
    }
    return slot.get();
}

// Converts the whole input in one call with its length given, so zero bytes inside it are decoded
// like other bytes instead of ending the text.
std::u16string Decode(CodePage codePage, const std::string& bytes) {
    UConverter* converter = ThreadConverter(codePage);
    if (!converter || bytes.empty()) return {};
    // Each input byte gives at most one UTF-16 unit in these code pages (four UTF-8 bytes
    // give a surrogate pair).
    std::u16string units(bytes.size() + 1, u'\0');
    // The extra unit leaves room for the terminating zero that ICU writes; the resize below cuts
    // it off along with the unused rest.
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = ucnv_toUChars(converter, units.data(), static_cast<int32_t>(units.size()),
                                   bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return {};
    units.resize(static_cast<size_t>(length));
    return units;
}

// Encodes UTF-16 units into `codePage`. With `stopAtUnmappable` a character the code page
// cannot hold ends the result; otherwise it becomes "?".
std::string Encode(CodePage codePage, const char16_t* units, size_t count, bool stopAtUnmappable) {
    UConverter* converter = ThreadConverter(codePage);
    if (!converter || count == 0) return {};
    UErrorCode status = U_ZERO_ERROR;
    // The converter is shared by all calls on this thread and keeps its last callback, so the
    // callback has to be set again each time, in both branches.
    if (stopAtUnmappable) {
        ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                              &status);
    } else {
        ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr,
                              &status);
    }
    // An earlier call may have stopped in the middle of its input; the reset drops what state it
    // left, so it cannot leak into this result.
    ucnv_resetFromUnicode(converter);
    std::string bytes(count * 4 + 4, '\0');
    char* target = bytes.data();
    const UChar* source = reinterpret_cast<const UChar*>(units);
    ucnv_fromUnicode(converter, &target, bytes.data() + bytes.size(), &source, source + count,
                     nullptr, true, &status);
    // On a stop, the target already holds everything before the unmappable character.
    bytes.resize(static_cast<size_t>(target - bytes.data()));
    // With `stopAtUnmappable` a failure status is the normal way to end early, so the part already
    // written is returned; without it a failure gives an empty result.
    if (U_FAILURE(status) && !stopAtUnmappable) return {};
    return bytes;
}

std::string Encode(CodePage codePage, const std::u16string& units, bool stopAtUnmappable) {
    return Encode(codePage, units.data(), units.size(), stopAtUnmappable);
}

// Folds a base character followed by combining marks into the precomposed character where
// one exists: GBK holds only precomposed ones, so "e" and U+0301 become GBK's "é".
std::u16string ComposePairs(const std::u16string& units) {
    // Keeps the last character written and tries to merge each following mark into it: "e" and
    // U+0301 become U+00E9. If the normalizer cannot be had, the units come back unchanged.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return units;
    std::u16string result;
    result.reserve(units.size());
    UChar32 last = -1;
    size_t lastStart = 0;
    for (size_t i = 0; i < units.size();) {
        UChar32 c;
        U16_NEXT(units.data(), i, units.size(), c);
        if (last >= 0 && nfc->getCombiningClass(c) != 0) {
            UChar32 composed = nfc->composePair(last, c);
            if (composed >= 0) {
                // Cutting back to `lastStart` removes the old base, be it one unit or two, and the
                // composed character takes its place. `lastStart` stays right, so a further mark
                // can fold too: "a", U+0302, U+0301 gives U+00E2, then U+1EA5.
                result.resize(lastStart);
                char16_t buffer[2];
                size_t length = 0;
                U16_APPEND_UNSAFE(buffer, length, composed);
                result.append(buffer, length);
                last = composed;
                continue;
            }
        }
        // A mark that does not compose also lands here and becomes `last`, so marks after it are
        // tried against it and no longer against the base.
        lastStart = result.size();
        char16_t buffer[2];
        size_t length = 0;
        U16_APPEND_UNSAFE(buffer, length, c);
        result.append(buffer, length);
        last = c;
    }
    return result;
}

// The simplified form of one two-byte GBK character, or the character itself when there is
// none of the same byte length.
std::string SimplifyCharacter(const std::string& character) {
    // Created once per thread. A failure is remembered as null, and from then on this thread
    // returns its characters unchanged.
    thread_local std::unique_ptr<icu::Transliterator> transliterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> created(
            icu::Transliterator::createInstance("Traditional-Simplified", UTRANS_FORWARD, status));
        if (U_FAILURE(status)) created.reset();
        return created;
    }();
    // Keys are two-byte characters whose first byte is 0x80 or above, which bounds the cache at
    // 32768 entries per thread.
    thread_local std::unordered_map<std::string, std::string> cache;
    if (!transliterator) return character;
    auto found = cache.find(character);
    if (found != cache.end()) return found->second;

    std::string simplified = character;
    std::u16string unit = Decode(CodePage::Gbk, character);
    // A "?" here means the pair did not decode, and more than one unit means it is not a single
    // character; both keep their original bytes.
    if (unit.size() == 1 && unit[0] != u'?') {
        icu::UnicodeString text(static_cast<UChar>(unit[0]));
        transliterator->transliterate(text);
        std::u16string mapped(reinterpret_cast<const char16_t*>(text.getBuffer()),
                              static_cast<size_t>(text.length()));
        std::string bytes = Encode(CodePage::Gbk, mapped, true);
        // A stop in Encode shows up as a shorter result, and decoding back must give the same
        // units. Otherwise the original stays, so a replacement never changes the byte length.
        if (bytes.size() == character.size() && Decode(CodePage::Gbk, bytes) == mapped) {
            simplified = bytes;
        }
    }
    cache.emplace(character, simplified);
    return simplified;
}

// The -2 for other characters is not an error signal; PercentDecodeUtf8 computes with it as with a
// digit.
int HexDigitValue(char c) {
    static const Text digits = "0123456789ABCDEF";
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    size_t position = digits.find(c);
    return position == Text::npos ? -2 : static_cast<int>(position);
}

}  // namespace

// Unlike Utf8BytesToGbk, this cuts the input at its first zero byte and does not compose combining
// marks.
Text Utf8ToAnsi(const Text& text) {
    return AsText(Encode(CodePage::Gbk, Decode(CodePage::Utf8, AsText(text)), false));
}

Text Gbk(const char* utf8) {
    return Utf8ToAnsi(utf8);
}

Text Gbk(const QString& text) {
    return QStringToGbk(text);
}

Text Big5ToGbk(const Text& text) {
    return AsText(Encode(CodePage::Gbk, Decode(CodePage::Big5, AsText(text)), true));
}

Text SimplifyChinese(const Text& input) {
    const Text text = AsText(input);
    Text result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size()) {
            result += SimplifyCharacter(text.substr(i, 2));
            i += 2;
        } else {
            // Takes single-byte characters and also a lead byte left alone at the very end, which
            // is copied as it is.
            result += text[i++];
        }
    }
    return result;
}

Text Big5ToGbkSimplified(const Text& text) {
    return SimplifyChinese(Big5ToGbk(text));
}

// Zero bytes pass through all three steps, and the outer AsText then cuts the GBK result.
// Composing must come before encoding, while the marks are still separate units.
Text Utf8BytesToGbk(const Bytes& bytes) {
    return AsText(Encode(CodePage::Gbk, ComposePairs(Decode(CodePage::Utf8, bytes)), false));
}

Bytes GbkToUtf16(const Text& text) {
    if (text.empty()) return {};
    std::u16string units = Decode(CodePage::Gbk, AsText(text));
    // The terminator is added after decoding, so "A" gives the four bytes 41 00 00 00.
    units.push_back(u'\0');
    Bytes bytes;
    bytes.reserve(units.size() * 2);
    for (char16_t unit : units) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

Text PercentDecodeUtf8(const Text& text) {
    Bytes out;
    out.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        if (text[i] != '%') {
            out += text[i++];
            continue;
        }
        // Exactly two digit positions follow, whatever they hold; missing ones count 0.
        int high = i + 1 < n ? HexDigitValue(text[i + 1]) : 0;
        int low = i + 2 < n ? HexDigitValue(text[i + 2]) : 0;
        i += 3;
        // The mask wraps negative sums into a byte: "%zz" gives 16 * -2 - 2 = -34, which becomes
        // 0xDE. A final "%4" gives 0x40.
        auto byte = static_cast<unsigned char>(static_cast<unsigned>(16 * high + low) & 0xFFu);
        // Decoded zeros, as from "%00", are left out; kept, they would end the text in
        // Utf8BytesToGbk.
        if (byte != 0) out += static_cast<char>(byte);
    }
    return Utf8BytesToGbk(out);
}

QString GbkToQString(const Text& text) {
    std::u16string units = Decode(CodePage::Gbk, AsText(text));
    return QString(reinterpret_cast<const QChar*>(units.data()),
                   static_cast<qsizetype>(units.size()));
}

Text QStringToGbk(const QString& text) {
    return AsText(Encode(CodePage::Gbk, reinterpret_cast<const char16_t*>(text.utf16()),
                         static_cast<size_t>(text.size()), false));
}

}  // namespace luckycode
