// The bind-region command: clicks the promotion page's bind-region link.
#include "page/BindRegion.h"

#include "page/PageObject.h"

namespace luckycode {

namespace {
// The bind-region link: the link whose address, id, title, text or class is "38", or else the
// 38th link of the page body: the position of the bind-region link on the promotion's live page.
const Text kBindRegionLinkKey = "38";
}  // namespace

void BindRegion(PageObject& pageObject, QWidget* browserWindow) {
    // Nothing is shown either way: the page in the browser is the only feedback. A failed
    // attach still lets the click act on the document held from an earlier press.
    pageObject.AttachToWindow(browserWindow);
    pageObject.ClickLink(kBindRegionLinkKey);
}

}  // namespace luckycode
