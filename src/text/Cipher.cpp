// The text cipher of the window texts, with its MD5 tag and hexadecimal helpers.
#include "text/Cipher.h"

#include <QByteArray>
#include <QCryptographicHash>

namespace luckycode {
namespace {

// The one-byte mask every enciphered constant of the tool is made with.
constexpr unsigned char kCipherMask = 0x5A;
constexpr int kTagLength = 9;

// Characters 3 to 11 of the key's MD5, upper-cased: the tag that ends an enciphered text.
Text KeyTag(const Text& keyText) {
    Text digest = Md5Hex(keyText);
    if (digest.size() != 32) return {};
    return UpperText(MidText(digest, 3, kTagLength));
}

}  // namespace

Text DecipherText(const Text& cipherText, const Text& keyText) {
    const Text tag = KeyTag(keyText);
    if (tag.empty() || RightText(cipherText, kTagLength) != tag) return {};
    Bytes body = HexToBytes(LeftText(cipherText, static_cast<int>(cipherText.size()) - kTagLength));
    for (char& byte : body)
        byte = static_cast<char>(static_cast<unsigned char>(byte) ^ kCipherMask);
    return AsText(body);
}

Text Md5Hex(const Bytes& data) {
    return LowerText(DigestHex(data, DigestAlgorithm::Md5, 16));
}

Text DigestHex(const Bytes& data, DigestAlgorithm algorithm, int length) {
    if (length <= 0) return {};
    QCryptographicHash::Algorithm qtAlgorithm = QCryptographicHash::Md5;
    switch (algorithm) {
    case DigestAlgorithm::Md5:
        qtAlgorithm = QCryptographicHash::Md5;
        break;
    }
    QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(data.data(), static_cast<qsizetype>(data.size())), qtAlgorithm);
    // A length shorter than the digest fails rather than giving a cut digest.
    if (digest.isEmpty() || digest.size() > length) return {};
    return digest.toHex().toUpper().toStdString();
}

Bytes HexToBytes(const Text& hex) {
    Bytes bytes;
    bytes.reserve(hex.size() / 2 + 1);
    for (size_t i = 0; i < hex.size(); i += 2) {
        bytes += static_cast<char>(HexToInt(hex.substr(i, 2)) & 0xFF);
    }
    return bytes;
}

int32_t HexToInt(const Text& hex) {
    static const Text digits = "0123456789ABCDEF";
    uint32_t value = 0;  // unsigned, so the low 32 bits survive as the value grows
    for (char c : UpperText(hex)) {
        size_t position = digits.find(c);
        int32_t digit = position == Text::npos ? -2 : static_cast<int32_t>(position);
        value = value * 16u + static_cast<uint32_t>(digit);
    }
    return static_cast<int32_t>(value);
}

}  // namespace luckycode
