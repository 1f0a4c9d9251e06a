// The HTML pages of promo-sim: the promotion's live page and the bind-region answers.
#pragma once

#include <string>

namespace promosim {

struct LivePageState {
    bool signedIn = false;
    std::string user;  // UTF-8, escaped by the page
    int drawChances = 0;
    bool regionBound = false;
    std::string loginError;  // UTF-8 message shown above the sign-in form; empty for none
};

inline constexpr char kLivePagePath[] = "/radu/s5/live.html";
inline constexpr char kSignInPath[] = "/radu/s5/login";
inline constexpr char kSignOutPath[] = "/radu/s5/logout";
inline constexpr char kBindPath[] = "/radu/s5/bind";

// The live page: more than forty links, the 38th of the body being the bind-region link.
std::string LivePageHtml(const LivePageState& state);

// The page a bind-region link leads to; `bound` false when nobody is signed in.
std::string BindPageHtml(bool bound, const std::string& user);

std::string NotFoundHtml();

}  // namespace promosim
