// The notice lines about the addresses the tool is pointed at.
#include "app/HostsNotice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include "text/CodePages.h"

namespace luckycode {

QString HostValueFaultWords(HostValueFault fault) {
    switch (fault) {
        case HostValueFault::None:
            return QString();
        case HostValueFault::Scheme:
            return QStringLiteral("网址开头只能是 http:// 或 https://（小写）");
        case HostValueFault::Path:
            return QStringLiteral("主机和端口后面不能有路径（末尾一个 “/” 除外）");
        case HostValueFault::Host:
            return QStringLiteral("主机名是空的，或含有主机名里不能有的字符");
        case HostValueFault::Port:
            return QStringLiteral("端口要是 1 到 65535 之间的数");
    }
    return QString();
}

Text RefusedHostNotice(const RefusedHostValue& refused) {
    // Said on standard error too, which a start from the menu never shows.
    return Gbk(QStringLiteral("提示：环境变量 %1 的值 “%2” 没有用上：%3。可以写成 host、host:port、"
                              "http://host[:port] 或 https://host[:port]；现在仍是占位符 %4。\r\n")
                   .arg(QLatin1String(refused.role->variable),
                        QString::fromLocal8Bit(refused.value.c_str()),
                        HostValueFaultWords(refused.fault),
                        QLatin1String(refused.role->placeholder)));
}

InstalledDocs InstalledDocsBesideProgram() {
    // As installed, the documents lie at the same place from the program wherever the tree is:
    // /usr, /usr/local or a package unpacked elsewhere.
    const QDir program(QCoreApplication::applicationDirPath());
    InstalledDocs docs;
    const QFileInfo readme(program.filePath(QStringLiteral(LUCKYCODE_DOC_FROM_BIN "/README.md")));
    if (readme.isFile()) docs.readme = readme.canonicalFilePath();
    docs.manualPage =
        QFileInfo(program.filePath(QStringLiteral(LUCKYCODE_MAN_FROM_BIN "/man1/luckycode.1.gz")))
            .isFile();
    return docs;
}

Text UnpointedHostsNotice(const HostVariables& variables, const InstalledDocs& docs) {
    // Started from the menu the variables are often missing, and the placeholders never
    // resolve: without this line the user would see only a page that does not load. A value
    // that was refused has a line of its own instead.
    if (!variables.refused.empty()) return Text();
    QString variableNames;
    for (const HostRole& role : ServiceHosts::Roles()) {
        if (variables.hosts.Host(role) != role.placeholder) return Text();
        if (!variableNames.isEmpty()) variableNames += u'、';
        variableNames += QLatin1String(role.variable);
    }
    // What is there to read on this machine: the installed manual page and README, else the
    // README of the source tree the program was built from.
    QStringList where;
    if (docs.manualPage) where << QStringLiteral("man luckycode 的 ENVIRONMENT 一节");
    const QString section = QStringLiteral(" 的 “Pointing the tool at a service” 一节");
    if (!docs.readme.isEmpty()) where << docs.readme + section;
    if (where.isEmpty()) where << QStringLiteral("源代码中 README.md") + section;
    return Gbk(QStringLiteral("提示：工具还没有指向任何活动服务（网址仍是 .invalid 占位符）。请设置"
                              "环境变量 %1 后重新启动，做法见 %2。\r\n")
                   .arg(variableNames, where.join(QStringLiteral("，或 "))));
}

Text NewsPageNotOpenedNotice(const QString& url) {
    // Without this line the press does nothing visible: the system's complaint goes to a
    // terminal the user may not have.
    return Gbk(QStringLiteral("提示：无法在浏览器中打开最新RADU码页面 %1。它的网址可以用环境变量 "
                              "LUCKYCODE_NEWS_URL 设置。\r\n")
                   .arg(url));
}

}  // namespace luckycode
