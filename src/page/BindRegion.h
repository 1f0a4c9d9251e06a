// The bind-region command: clicks the promotion page's bind-region link.
#pragma once

class QWidget;

namespace luckycode {

class PageObject;

// Attaches `pageObject` to the browser `browserWindow` shows and clicks the link keyed "38".
void BindRegion(PageObject& pageObject, QWidget* browserWindow);

}  // namespace luckycode
