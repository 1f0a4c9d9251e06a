// One prize draw.
#include "draw/Draw.h"

#include "core/WindowControls.h"
#include "draw/ServiceCall.h"
#include "draw/SessionToken.h"
#include "http/HttpFailure.h"
#include "http/HttpStack.h"
#include "text/CodePages.h"
#include "text/DelimitedText.h"

namespace luckycode {

namespace {

// The service's escaped "sorry, you have no draw chances or they are used up!"; the letter
// case of the hex digits is part of it.
const char* const kNoChancesMarker =
    "\\u5bf9\\u4e0d\\u8d77\\uff0c\\u60a8\\u6ca1\\u6709\\u62bd\\u5956\\u673a\\u4f1a\\u6216"
    "\\u8005\\u62bd\\u5956\\u673a\\u4f1a\\u5df2\\u7ecf\\u7528\\u5b8c\\uff01";

const Text& NoChancesLine() {
    static const Text line = Gbk("您没有抽奖机会或者抽奖机会已经用完") + "\r\n";
    return line;
}

}  // namespace

Text DrawSentTwiceLine() {
    return Gbk(QStringLiteral("抽奖请求可能送达两次：可能用掉了两次抽奖机会，只显示了一次的结果")) +
           "\r\n";
}

Text DrawUrl(const ServiceHosts& hosts) {
    return ServiceHosts::Origin(hosts.drawHost) +
           "/ams/ame/ame.php?ameVersion=0.3&sServiceType=cf&iActivityId=8341"
           "&sServiceDepartment=x1m1";
}

Text DrawForm(const Text& gtk) {
    return "gameId=&sArea=&iSex=&sRoleId=&iGender=&sServiceType=cf&objCustomMsg=&areaname="
           "&roleid=&rolelevel=&rolename=&areaid=&iActivityId=8341&iFlowId=68238&g_tk=" +
           gtk + "&sServiceDepartment=x1m1";
}

Text DrawLine(Bytes answer) {
    const Text decoded = PercentDecodeUtf8(AsText(std::move(answer)));
    if (FindText(decoded, kNoChancesMarker) != -1) return NoChancesLine();
    return TextBetween(decoded, "\"sPackageName\":\"", "\"") + "\r\n";
}

Text DrawAccount(ToolContext& context) {
    return SignedInAccount(context.http.Cookies(),
                           SettledServiceUrl(context, DrawUrl(context.hosts)));
}

std::optional<DrawResult> SendDraw(ToolContext& context) {
    if (!context.controls.IsOpen()) return std::nullopt;
    ComputeGtk(context.http.Cookies(), context.controls.BrowserAddress(), context.lastGtk);
    HttpFetchOptions options;
    options.method = HttpMethod::Post;
    options.body = DrawForm(context.lastGtk);
    ServiceReply reply = CallService(context, DrawUrl(context.hosts), std::move(options), DrawLine);
    DrawResult result;
    result.account = std::move(reply.account);
    result.answerHead = std::move(reply.head);
    result.line = std::move(reply.decoded);
    if (result.line.size() >= 2 && result.line.compare(result.line.size() - 2, 2, "\r\n") == 0)
        result.line.resize(result.line.size() - 2);
    result.sentTwice = reply.report.mayHaveBeenSentTwice;
    // A failed request that still brought a prize line (an error status with its body) shows it.
    if (reply.report.failure != HttpFailure::None && result.line.empty()) {
        result.answered = false;
        result.reason = FailureWords(reply.report);
    }
    return result;
}

Text DrawNoticeLines(const DrawResult& result) {
    Text lines = result.answered ? result.line + "\r\n" : Gbk("无应答：") + result.reason + "\r\n";
    // The service may have drawn twice and only one answer came back: never silently.
    if (result.sentTwice && result.answered) lines += DrawSentTwiceLine();
    return lines;
}

Text DrawRecordText(const DrawResult& result) {
    if (result.answered) return result.line;
    return Gbk("无应答（") + result.reason + Gbk("）");
}

}  // namespace luckycode
