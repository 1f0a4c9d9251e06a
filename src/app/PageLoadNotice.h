// The notice line for a page the embedded browser could not load.
#pragma once

#include <QWebEngineLoadingInfo>

#include "text/Text.h"

namespace luckycode {

// Why a load of the browser's page failed, in the words of the tool's own requests (GBK:
// "连接被拒绝", "无法解析主机名", "HTTP 502" ...), from its `status`, its error `domain` and
// `code` (Chromium's net error, or the HTTP status); empty for a load that is no failure to
// report: one under way, loaded or stopped, one aborted by the next load, and one refused for
// its certificate, which PageCertificateNotice reports.
Text PageLoadFailureWords(QWebEngineLoadingInfo::LoadStatus status,
                          QWebEngineLoadingInfo::ErrorDomain domain, int code);

// The notice line (GBK, ending in "\r\n") for the load `info` reports: the reason, the page's
// host and port, and how to try again; empty where PageLoadFailureWords is.
Text PageNotLoadedNotice(const QWebEngineLoadingInfo& info);

}  // namespace luckycode
