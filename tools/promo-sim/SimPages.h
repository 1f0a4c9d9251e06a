// The HTML pages of promo-sim: the promotion's live page, the site's sign-in pages and the
// bind-region answers.
#pragma once

#include <string>

namespace promosim {

struct LivePageState {
    bool signedIn = false;
    std::string user;  // UTF-8, escaped by the page
    int drawChances = 0;
    bool regionBound = false;
    std::string loginError;  // UTF-8 message shown above the sign-in form; empty for none
    // The site mode: the sign-in host's origin ("http://login.example.com:PORT"), whose pages
    // the live page shows in a frame and opens in a window, and the message they post once
    // signed in. Empty in the single-host mode, where the form is on the live page itself.
    std::string signInOrigin;
    std::string signedInMessage;
};

// A sign-in page of the site mode, in the live page's frame or in a window it opened.
struct SignInPageState {
    bool inWindow = false;
    std::string error;  // UTF-8 message above the form; empty for none
};

inline constexpr char kLivePagePath[] = "/radu/s5/live.html";
inline constexpr char kSignInPath[] = "/radu/s5/login";
inline constexpr char kSignOutPath[] = "/radu/s5/logout";
inline constexpr char kBindPath[] = "/radu/s5/bind";
inline constexpr char kSignInFramePath[] = "/radu/s5/login-frame.html";
inline constexpr char kSignInWindowPath[] = "/radu/s5/login-window.html";

// The live page: more than forty links, the 38th of the body being the bind-region link (in
// the site mode it opens in a new window).
std::string LivePageHtml(const LivePageState& state);

// The sign-in form of the site mode. Its fields stand at fixed places (see the page's style),
// so that a test can click them on the screen.
std::string SignInPageHtml(const SignInPageState& state);

// The answer to a sign-in that took, in the site mode: it posts `message` to the live page of
// `liveOrigin` (the frame's parent or the window's opener; a page of another origin cannot
// reload it) and, in a window, closes that window.
std::string SignedInPageHtml(bool inWindow, const std::string& liveOrigin,
                             const std::string& message);

// The page a bind-region link leads to; `bound` false when nobody is signed in.
std::string BindPageHtml(bool bound, const std::string& user);

std::string NotFoundHtml();

}  // namespace promosim
