// The notice lines about the addresses the tool is pointed at.
#include "app/HostsNotice.h"

#include <QString>

#include "text/CodePages.h"

namespace luckycode {

Text UnpointedHostsNotice(const ServiceHosts& hosts) {
    // Started from the menu the variables are often missing, and the placeholders never
    // resolve: without this line the user would see only a page that does not load.
    QString variables;
    for (const HostRole& role : ServiceHosts::Roles()) {
        if (hosts.Host(role) != role.placeholder) return Text();
        if (!variables.isEmpty()) variables += u'、';
        variables += QLatin1String(role.variable);
    }
    return Gbk(QStringLiteral(
                   "提示：工具还没有指向任何活动服务（网址仍是 .invalid 占位符）。请设置环境变量 "
                   "%1 后重新启动，做法见 README 的 “Pointing the tool at a service” "
                   "一节。\r\n")
                   .arg(variables));
}

Text NewsPageNotOpenedNotice(const QString& url) {
    // Without this line the press does nothing visible: the system's complaint goes to a
    // terminal the user may not have.
    return Gbk(QStringLiteral("提示：无法在浏览器中打开最新RADU码页面 %1。它的网址可以用环境变量 "
                              "LUCKYCODE_NEWS_URL 设置。\r\n")
                   .arg(url));
}

}  // namespace luckycode
