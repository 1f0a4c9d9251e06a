// The notice lines about the addresses the tool is pointed at: a host variable's value it did
// not take, none set at all, and a news page that cannot be opened.
#pragma once

#include <QString>

#include "core/ServiceHosts.h"
#include "text/Text.h"

namespace luckycode {

// Why a host value is not taken, in the user's words: "主机和端口后面不能有路径" and so on.
QString HostValueFaultWords(HostValueFault fault);

// A notice line (GBK, ending in "\r\n") naming the variable of `refused`, its value and why it
// was not taken, with the accepted forms and the placeholder that stays.
Text RefusedHostNotice(const RefusedHostValue& refused);

// The tool's documents as a package installs them, found beside the running program; empty or
// false when it runs from a build tree. Needs a QCoreApplication.
struct InstalledDocs {
    QString readme;           // the README's absolute path
    bool manualPage = false;  // whether the manual page is installed beside the program
};
InstalledDocs InstalledDocsBesideProgram();

// A notice line (GBK, ending in "\r\n") naming every host variable and where to read about them
// (the manual page's section and the README's path in `docs`, else the source tree's README),
// when no host variable was set at all (every host is its built-in placeholder and no value was
// refused); an empty Text otherwise.
Text UnpointedHostsNotice(const HostVariables& variables, const InstalledDocs& docs);

// A notice line (GBK, ending in "\r\n") for a news page at `url` that the system could not
// open in a browser, naming LUCKYCODE_NEWS_URL, which sets it.
Text NewsPageNotOpenedNotice(const QString& url);

}  // namespace luckycode
