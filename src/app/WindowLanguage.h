// The window's language for what Qt and the embedded browser say on their own.
#pragma once

namespace luckycode {

// Makes Qt's own texts (an edit box's menu, the dialogs, the browser's context menu) and
// Chromium's own pages (its error pages) Chinese, as the window's texts are, whatever the
// system's locale: the default locale becomes zh_CN and Qt's translations are installed. Must
// run before the first browser profile is made, since Chromium takes its language once, when it
// starts; later calls for the same application do nothing. Needs a QCoreApplication. Where the
// translations are not installed, Qt's texts stay in English.
void UseWindowLanguage();

}  // namespace luckycode
