// The bind-region command: clicks the promotion page's bind-region link.
#pragma once

class QWidget;

namespace luckycode {

class PageObject;

// Attaches `pageObject` to the browser `browserWindow` shows and clicks the link keyed "38":
// the 38th link, where the promotion's live page has its bind-region link.
void BindRegion(PageObject& pageObject, QWidget* browserWindow);

}  // namespace luckycode
