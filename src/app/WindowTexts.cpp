// The caption and the first notice text, kept enciphered and filled in at creation.
#include "app/WindowTexts.h"

#include "app/MainWindow.h"
#include "text/Cipher.h"

namespace luckycode {

namespace {

// Stores the caption and the notice enciphered and deciphers them with this one key when the
// window is filled. The short FillWindowTexts hands the built-in constants to the longer one,
// which does the work. The key and both constants must change together.
constexpr const char* kWindowTextKey = "wqmzt";

}  // namespace

const Text& CaptionCipher() {
    // Built on the first call and kept until exit, so the returned reference stays valid.
    static const Text cipher = "362F39312339353E3F7A8A888E9198B1EC88E1E1E3FEE485A70A1B7EA";
    return cipher;
}

const Text& NoticeCipher() {
    static const Text cipher =
        "E1EC89F790E389997A362F39312339353E3FF9E095928E808DA9EB85EF9E97A288E9EF9D98E7F9F68E83EC88"
        "E1E18A888E9198B15750E8838DAD91EF99AD60EF9D98E7FBF08FE996A38A888E9198B1EFE7E3FEE485FBF0EC"
        "88E1E1E9B3E7EBE1A0E1BB5750EC88E1E19183EC928DB4E0996B6A6A6A8DA98988F9F6E8E192E1E1BB96BB90"
        "E4E8838DAD9CEFEDEBF9F6E1E388F08C828A98EC88E1E188E1EE9457505750A70A1B7EA";
    return cipher;
}

void FillWindowTexts(MainWindow& window) {
    FillWindowTexts(window, CaptionCipher(), NoticeCipher());
}

void FillWindowTexts(MainWindow& window, const Text& captionCipher, const Text& noticeCipher) {
    window.SetCaption(DecipherText(captionCipher, kWindowTextKey));
    window.SetNoticeText(DecipherText(noticeCipher, kWindowTextKey));
}

}  // namespace luckycode
