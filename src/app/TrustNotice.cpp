// The notice line that tells a user which certificate files the tool's requests could not read.
#include "app/TrustNotice.h"

#include <QString>
#include <QStringList>

#include "text/CodePages.h"

namespace luckycode {

Text UnreadableTrustNotice(const std::vector<std::string>& unreadable) {
    if (unreadable.empty()) return {};
    QStringList paths;
    for (const std::string& path : unreadable) paths << QString::fromLocal8Bit(path.c_str());
    return Gbk(QStringLiteral("提示：无法读取证书文件 %1，其中的证书不被本工具的请求信任。\r\n")
                   .arg(paths.join(QStringLiteral("、"))));
}

}  // namespace luckycode
