// Compares JsUnescape with a real JavaScript engine on generated server texts.
#include <gtest/gtest.h>

#include <QJSEngine>
#include <QJSValue>
#include <random>
#include <string>
#include <vector>

#include "text/JsUnescape.h"
#include "text/CodePages.h"

namespace luckycode {
namespace {

// Pieces a server answer is made of: escapes of every kind (malformed ones too), percent
// sequences, apostrophes, placeholders, line ends and two-byte GBK characters, some with a
// trail byte that looks like a backslash, "a" or "u". Lone CR and LF are left out (kept as
// they are by JsUnescape, refused by the engine), and so is any backslash before a digit
// (legacy octal escapes, which the engine refuses): the table tests cover both.
const std::vector<Text> kPieces = {
    "a",        "Z",          "7",        " ",           "\"",       "/",        "{",
    "}",        "$",          "u",        "x",           ":",        ",",        "\\n",
    "\\t",      "\\b",        "\\f",      "\\v",         "\\r",      "\\\\",     "\\/",
    "\\\"",     "\\'",        "\\a",      "\\q",         "\\x41",    "\\x7e",    "\\xZ1",
    "\\x4",     "\\u4f60",    "\\u00e9",  "\\u12",       "\\U0041",  "\\%",      "\\",
    "\\{$}",    "\\\xD6\xD0", "%41",      "%2F",         "%e4",      "%zz",      "%u4F60",
    "%u597D",   "%uD83D",     "%uDE00",   "%u12",        "%",        "%%",       "%u",
    "%0A",      "%0D",        "%27",      "%5C",         "%00",      "'",        "{$}",
    "{$",       "\xA1\xAF",   "\r\n",     "\xD6\xD0",    "\x87\xF8", "\x81\x5C", "\xB0\x61",
    "\x95\x75", "\xA3\xA2",   "\xA1\xA1", "{\"msg\":\"", "\"}",
};

// Whether the literal holds an escape that the engine refuses but sloppy mode accepts.
bool HasLegacyOctalEscape(const QString& literal) {
    for (qsizetype i = 0; i + 1 < literal.size(); ++i) {
        if (literal[i] != u'\\') continue;
        if (literal[i + 1].isDigit()) return true;
        ++i;
    }
    return false;
}

// The engine's answer for the very statement the original script host was given.
Text EngineUnescape(QJSEngine& engine, const Text& text) {
    const QString literal = GbkToQString(PrepareScriptLiteral(text));
    QJSValue defined = engine.evaluate(QStringLiteral("function xx(){var x='") + literal +
                                       QStringLiteral("';return unescape(x);}"));
    if (defined.isError()) return {};
    QJSValue result = engine.globalObject().property(QStringLiteral("xx")).call();
    engine.globalObject().deleteProperty(QStringLiteral("xx"));
    if (result.isError()) return {};
    return RestorePlaceholders(QStringToGbk(result.toString()));
}

std::string Hex(const Text& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : text) {
        hex += digits[c >> 4];
        hex += digits[c & 0x0F];
        hex += ' ';
    }
    return hex;
}

TEST(JsUnescapeDifferentialTest, AgreesWithJavaScriptEngine) {
    QJSEngine engine;
    engine.installExtensions(QJSEngine::AllExtensions);
    std::mt19937 generator(20140424);
    std::uniform_int_distribution<size_t> pieceCount(0, 12);
    std::uniform_int_distribution<size_t> pieceIndex(0, kPieces.size() - 1);

    int compared = 0;
    int emptyResults = 0;
    int mismatches = 0;
    while (compared < 10000) {
        Text text;
        for (size_t n = pieceCount(generator); n > 0; --n) text += kPieces[pieceIndex(generator)];
        if (HasLegacyOctalEscape(GbkToQString(PrepareScriptLiteral(text)))) continue;
        ++compared;
        const Text expected = EngineUnescape(engine, text);
        const Text actual = JsUnescape(text);
        if (actual.empty()) ++emptyResults;
        if (actual != expected && ++mismatches <= 10) {
            ADD_FAILURE() << "input    " << Hex(text) << "\nengine   " << Hex(expected)
                          << "\nevaluator " << Hex(actual);
        }
    }
    EXPECT_EQ(mismatches, 0);
    // Both syntax errors and decoded texts must be well represented for the check to mean much.
    EXPECT_GT(emptyResults, 500);
    EXPECT_LT(emptyResults, 8000);
}

TEST(JsUnescapeDifferentialTest, EngineAgreesOnTheSyntaxErrorCases) {
    // The cases where JsUnescape gives the empty Text because the statement would not parse.
    QJSEngine engine;
    for (const Text& text : {Text("a\\"), Text("\\x4"), Text("b\\xZZ")}) {
        EXPECT_EQ(EngineUnescape(engine, text), "") << text;
        EXPECT_EQ(JsUnescape(text), "") << text;
    }
}

}  // namespace
}  // namespace luckycode
