// The notice line that tells a user the tool is not yet pointed at a service.
#include "app/HostsNotice.h"

#include <QString>

#include "text/CodePages.h"

namespace luckycode {

Text UnpointedHostsNotice(const ServiceHosts& hosts) {
    // Started from the menu the variables are often missing, and the placeholders never
    // resolve: without this line the user would see only a page that does not load.
    const ServiceHosts placeholders = ServiceHosts::Defaults();
    if (hosts.promotionHost != placeholders.promotionHost ||
        hosts.activityHost != placeholders.activityHost || hosts.drawHost != placeholders.drawHost)
        return Text();
    return QStringToGbk(QStringLiteral(
        "提示：工具还没有指向任何活动服务（网址仍是 .invalid 占位符）。请设置环境变量 "
        "LUCKYCODE_PROMOTION_HOST、LUCKYCODE_ACTIVITY_HOST、LUCKYCODE_DRAW_HOST 后重新启动，"
        "做法见 README 的 “Pointing the tool at a service” 一节。\r\n"));
}

}  // namespace luckycode
