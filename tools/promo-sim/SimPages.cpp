// The HTML pages of promo-sim: the promotion's live page and the bind-region answers.
#include "promo-sim/SimPages.h"

#include <string_view>
#include <vector>

#include "promo-sim/SimText.h"

namespace promosim {

namespace {

// Builds complete HTML pages as strings and keeps no state between calls: each public function
// opens the document with Head, appends a body and returns the result. In the site mode three
// pages work as a chain. The live page shows the sign-in form in a frame or a window, a sign-in
// that took is answered with a page that posts a message, and the live page's listener reloads on
// that message. Strings from a caller's state go through HtmlEscape, while literal texts and paths
// are written as they are.
struct Link {
    std::string_view href;
    std::string_view text;
    std::string_view target = {};
};

// The site mode's account box stands at the top left at a fixed place, its sign-in frame and
// button to the right of the window's bind-region button, which lies over the page's corner.
constexpr char kSiteStyle[] =
    "body.site{padding-top:152px}\n"
    ".site #account{position:absolute;left:0;top:0;width:370px;height:150px;margin:0;"
    "padding:2px 8px 2px 90px;box-sizing:border-box}\n"
    ".site #account h3{margin:0;font-size:13px;line-height:20px}\n"
    "#loginFrame{position:absolute;left:90px;top:24px;width:260px;height:90px;"
    "border:1px solid #ccc}\n"
    "#loginWindowButton{position:absolute;left:90px;top:120px;width:120px;height:24px}\n"
    ".site #forgot{position:absolute;left:222px;top:124px}\n";

// The sign-in form's fields at fixed places inside #panel, which a window's page puts below a
// title bar 40 pixels high.
constexpr char kSignInStyle[] =
    "body{background:#fff}\n"
    ".bar{height:32px;line-height:32px;background:#2b2b2b;color:#eee;padding:0 12px;"
    "font-size:14px}\n"
    "#panel{position:absolute;left:0;top:0;width:260px;height:90px}\n"
    ".window #panel{top:40px}\n"
    "#panel label{position:absolute;left:8px}\n"
    "#username,#password{position:absolute;left:60px;width:120px;height:22px;"
    "box-sizing:border-box}\n"
    "#username{top:8px}#password{top:38px}\n"
    "#login{position:absolute;left:190px;top:8px;width:56px;height:52px}\n"
    "#loginError{position:absolute;left:8px;top:64px;margin:0}\n";

// Ends with the head closed, so the caller must open the body itself. The extra style comes after
// the common rules because the later of two equal rules wins: the sign-in page's white body
// background replaces the beige one only in this order. The title is written unescaped, so it must
// be plain text.
std::string Head(std::string_view title, std::string_view extraStyle = {}) {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
    html += title;
    html +=
        "</title>\n<style>\n"
        "body{font:12px/1.6 sans-serif;margin:0;background:#f4f1ea;color:#333}\n"
        ".nav,.footer{background:#2b2b2b;padding:6px 12px}.nav a,.footer "
        "a{color:#eee;margin-right:10px}\n"
        ".box{background:#fff;margin:8px 12px;padding:6px 10px;border:1px solid #ddd}\n"
        ".error{color:#c00}.chances{color:#c60;font-weight:bold}\n";
    html += extraStyle;
    html += "</style>\n</head>\n";
    return html;
}

// The class name serves twice: "news" gives a list of class "news" whose links have class
// "news-link". Addresses and texts are written unescaped, so they must already be valid HTML.
void AppendList(std::string& html, std::string_view cssClass, const std::vector<Link>& links) {
    html += "<ul class=\"";
    html += cssClass;
    html += "\">\n";
    for (const Link& link : links) {
        html += "<li><a class=\"";
        html += cssClass;
        html += "-link\" href=\"";
        html += link.href;
        // The href value is still open here. Its closing quote comes from the start of the target
        // attribute when there is one, else from the end of the tag below, so both pieces must
        // keep their leading quote.
        if (!link.target.empty()) {
            html += "\" target=\"";
            html += link.target;
        }
        html += "\">";
        html += link.text;
        html += "</a></li>\n";
    }
    html += "</ul>\n";
}

}  // namespace

std::string LivePageHtml(const LivePageState& state) {
    // The sign-in origin is the only switch between the two modes; the style, the body class, the
    // account box and the bind-region link all follow from it.
    const bool site = !state.signInOrigin.empty();
    std::string html = Head("幸运码狂欢季 - 活动直播页", site ? kSiteStyle : "");
    // The class turns on the ".site" rules. They take the 150-pixel account box out of the normal
    // flow, and the body's 152 pixels of top padding keep the navigation bar from sliding under
    // it.
    html += site ? "<body class=\"site\">\n" : "<body>\n";

    // Links 1-8: the site's navigation bar.
    html +=
        "<div class=\"nav\" id=\"topNav\">\n"
        "<a href=\"/radu/s5/index.html\">官网首页</a>\n"
        "<a href=\"/radu/s5/intro.html\">活动介绍</a>\n"
        "<a href=\"/radu/s5/news.html\">新闻中心</a>\n"
        "<a href=\"/radu/s5/notice.html\">最新公告</a>\n"
        "<a href=\"/radu/s5/shop.html\">道具商城</a>\n"
        "<a href=\"/radu/s5/forum.html\">玩家论坛</a>\n"
        "<a href=\"/radu/s5/service.html\">客服中心</a>\n"
        "<a href=\"/radu/s5/download.html\">客户端下载</a>\n"
        "</div>\n";

    // Link 9: one link in the account box whether signed in or not, so the count stays put.
    html += "<div class=\"box\" id=\"account\">\n";
    // A signed-in state is tested before the mode, so both modes show the same greeting, chances
    // and region here. Only the signed-out box differs: a frame and a button in the site mode, a
    // form otherwise.
    if (state.signedIn) {
        html += "<p>欢迎您，<span id=\"user\">" + HtmlEscape(state.user) + "</span>！</p>\n";
        html += "<p>您当前有 <span class=\"chances\" id=\"chances\">" +
                std::to_string(state.drawChances) + "</span> 次抽奖机会</p>\n";
        html += state.regionBound ? "<p id=\"region\">已绑定大区</p>\n"
                                  : "<p id=\"region\">尚未绑定大区</p>\n";
        html += "<a id=\"logout\" href=\"";
        html += kSignOutPath;
        html += "\">退出登录</a>\n";
    } else if (site) {
        // The origin must have no trailing slash or path. The paths appended to it begin with a
        // slash, and a browser reports event.origin as scheme, host and port alone, so the
        // comparison in the script below would otherwise fail.
        const std::string origin = HtmlEscape(state.signInOrigin);
        // The frame's inner size of 260 by 90 pixels in the style equals that of the sign-in
        // page's panel, so the whole form shows without scrolling. Change the two sizes together.
        html += "<h3>帐号登录</h3>\n<iframe id=\"loginFrame\" title=\"帐号登录\" src=\"" + origin +
                kSignInFramePath + "\"></iframe>\n";
        // A button and not a link, so "forgot password" stays the one link of this box. The window
        // is opened inside the click handler because browsers tend to block windows that no user
        // action asked for.
        html += "<button type=\"button\" id=\"loginWindowButton\">弹出窗口登录</button>\n";
        html += "<a id=\"forgot\" href=\"/radu/s5/help/password.html\">忘记密码？</a>\n";
        // A frame or window of the sign-in host may not reload this page; it says when the
        // cookies are set, and the page reloads itself.
        html +=
            "<script>\n"
            "document.getElementById('loginWindowButton').onclick = function () {\n"
            "  window.open('" +
            origin + kSignInWindowPath +
            "', 'signIn', "
            "'width=300,height=150');\n"
            "};\n"
            "window.addEventListener('message', function (event) {\n"
            "  if (event.origin === '" +
            origin + "' && event.data === '" + HtmlEscape(state.signedInMessage) +
            "') location.reload();\n"
            "});\n"
            "</script>\n";
    } else {
        html += "<h3>帐号登录</h3>\n";
        // Only the single-host form shows this message. In the site mode the sign-in page carries
        // its own error, and loginError has no effect here.
        if (!state.loginError.empty()) {
            html +=
                "<p class=\"error\" id=\"loginError\">" + HtmlEscape(state.loginError) + "</p>\n";
        }
        // The action is a path without a host, so the form goes back to whichever host and port
        // served the page.
        html += "<form id=\"loginForm\" method=\"post\" action=\"";
        html += kSignInPath;
        html +=
            "\" accept-charset=\"utf-8\">\n"
            "<label>帐号 <input type=\"text\" id=\"username\" name=\"username\"></label>\n"
            "<label>密码 <input type=\"password\" id=\"password\" name=\"password\"></label>\n"
            "<button type=\"submit\" id=\"login\">登录</button>\n"
            "</form>\n"
            "<a id=\"forgot\" href=\"/radu/s5/help/password.html\">忘记密码？</a>\n";
    }
    html += "</div>\n";

    // Links 10-19: news.
    html += "<div class=\"box\" id=\"news\">\n<h3>活动新闻</h3>\n";
    // Ten entries after the nine links above. Adding or removing one here, or in any block before
    // the tools list, moves the bind-region link away from its 38th place.
    AppendList(html, "news",
               {{"/radu/s5/news/1001.html", "幸运码狂欢季正式开启"},
                {"/radu/s5/news/1002.html", "每日登录即送幸运码"},
                {"/radu/s5/news/1003.html", "周末双倍抽奖机会"},
                {"/radu/s5/news/1004.html", "新版本更新说明"},
                {"/radu/s5/news/1005.html", "服务器维护公告"},
                {"/radu/s5/news/1006.html", "幸运码兑换常见问题"},
                {"/radu/s5/news/1007.html", "中奖名单公示（第一期）"},
                {"/radu/s5/news/1008.html", "中奖名单公示（第二期）"},
                {"/radu/s5/news/1009.html", "防诈骗安全提示"},
                {"/radu/s5/news/1010.html", "活动延期通知"}});
    html += "</div>\n";

    // Links 20-25: rules.
    html += "<div class=\"box\" id=\"rules\">\n<h3>活动规则</h3>\n";
    AppendList(html, "rule",
               {{"/radu/s5/rules.html#time", "活动时间"},
                {"/radu/s5/rules.html#how", "参与方式"},
                {"/radu/s5/rules.html#code", "幸运码获取途径"},
                {"/radu/s5/rules.html#exchange", "兑换说明"},
                {"/radu/s5/rules.html#draw", "抽奖说明"},
                {"/radu/s5/rules.html#note", "注意事项"}});
    html += "</div>\n";

    // Links 26-33: prizes.
    html += "<div class=\"box\" id=\"prizes\">\n<h3>奖品展示</h3>\n";
    AppendList(html, "prize",
               {{"/radu/s5/prize/a.html", "幸运徽章"},
                {"/radu/s5/prize/b.html", "金币礼包"},
                {"/radu/s5/prize/c.html", "经验加成卡"},
                {"/radu/s5/prize/d.html", "限定头像框"},
                {"/radu/s5/prize/e.html", "点券礼包"},
                {"/radu/s5/prize/f.html", "纪念勋章"},
                {"/radu/s5/prize/g.html", "神秘宝箱"},
                {"/radu/s5/prize/h.html", "全部奖品"}});
    html += "</div>\n";

    // Links 34-38: the player's tools; the last one binds the game region.
    html += "<div class=\"box\" id=\"tools\">\n<h3>我的活动</h3>\n";
    // The lists and bars above hold 8 + 1 + 10 + 6 + 8 = 33 links, so the fifth entry here is
    // number 38. An empty target makes AppendList leave the attribute out, and the link then opens
    // in the same window.
    AppendList(html, "tool",
               {{"/radu/s5/servers.html", "服务器列表"},
                {"/radu/s5/role.html", "角色查询"},
                {"/radu/s5/gifts.html", "礼包领取记录"},
                {"/radu/s5/draws.html", "抽奖记录"},
                {"/radu/s5/bind?area=1", "绑定大区", site ? "_blank" : ""}});
    html += "</div>\n";

    // Links 39-44: footer.
    html +=
        "<div class=\"footer\" id=\"footer\">\n"
        "<a href=\"/radu/s5/about.html\">关于我们</a>\n"
        "<a href=\"/radu/s5/contact.html\">联系方式</a>\n"
        "<a href=\"/radu/s5/privacy.html\">隐私政策</a>\n"
        "<a href=\"/radu/s5/terms.html\">用户协议</a>\n"
        "<a href=\"/radu/s5/sitemap.html\">网站地图</a>\n"
        "<a href=\"#top\">返回顶部</a>\n"
        "<p>本页面为本地模拟服务，仅供测试与演示。</p>\n"
        "</div>\n";

    html += "</body>\n</html>\n";
    return html;
}

// One form serves the frame and the window; they differ in the title bar, the panel's offset and
// the hidden "mode" field. The fields are positioned absolutely inside the panel, so an error
// message or another font does not move them.
std::string SignInPageHtml(const SignInPageState& state) {
    std::string html = Head("帐号登录", kSignInStyle);
    // The "window" class moves the panel down by 40 pixels, clear of the 32-pixel bar. The user
    // name field at 8 pixels inside the panel thus starts at 48 in a window and at 8 in the frame.
    html += state.inWindow ? "<body class=\"window\">\n<div class=\"bar\">请登录您的帐号</div>\n"
                           : "<body>\n";
    html += "<form id=\"loginForm\" method=\"post\" action=\"";
    html += kSignInPath;
    html +=
        "\" accept-charset=\"utf-8\">\n<div id=\"panel\">\n<input type=\"hidden\" name=\"mode\" "
        "value=\"";
    // Both forms post to the same path, so this field is what tells the two apart in the request.
    html += state.inWindow ? "window" : "frame";
    html +=
        "\">\n"
        "<label for=\"username\" style=\"top:10px\">帐号</label>"
        "<input type=\"text\" id=\"username\" name=\"username\">\n"
        "<label for=\"password\" style=\"top:40px\">密码</label>"
        "<input type=\"password\" id=\"password\" name=\"password\">\n"
        "<button type=\"submit\" id=\"login\">登录</button>\n";
    // The message stands at 64 pixels, below the password field, which ends at 38 + 22 = 60.
    if (!state.error.empty())
        html += "<p class=\"error\" id=\"loginError\">" + HtmlEscape(state.error) + "</p>\n";
    html += "</div>\n</form>\n</body>\n</html>\n";
    return html;
}

// The message has to equal the live page's signedInMessage, and the origin has to be that of the
// live page as the browser sees it, port included. With either one different the live page does
// not reload.
std::string SignedInPageHtml(bool inWindow, const std::string& liveOrigin,
                             const std::string& message) {
    std::string html = Head("登录成功");
    html += "<body>\n<div class=\"box\" id=\"signedIn\">登录成功</div>\n<script>\n";
    // A window reaches the live page as its opener, a frame as its parent. The opener is null when
    // the page was opened directly, hence the test before posting.
    html += inWindow ? "var page = window.opener;\n" : "var page = window.parent;\n";
    // The second argument makes the browser deliver the message only if the other page really has
    // that origin. The live page checks the sender's origin in turn.
    html += "if (page) page.postMessage('" + HtmlEscape(message) + "', '" + HtmlEscape(liveOrigin) +
            "');\n";
    // Closing comes after the post, since the script needs the window to send from. A frame has
    // nothing to close: it goes away when the live page reloads.
    if (inWindow) html += "window.close();\n";
    html += "</script>\n</body>\n</html>\n";
    return html;
}

// The user name is used only when bound is true; otherwise the page asks for a sign-in first and
// the argument is ignored.
std::string BindPageHtml(bool bound, const std::string& user) {
    std::string html = Head(bound ? "大区绑定成功" : "请先登录后再绑定大区");
    html += "<body>\n<div class=\"box\" id=\"bindResult\">\n";
    if (bound) {
        html += "<h3>大区绑定成功</h3>\n<p><span id=\"user\">" + HtmlEscape(user) +
                "</span>，您的游戏大区已绑定。</p>\n";
    } else {
        html += "<h3 class=\"error\">请先登录后再绑定大区</h3>\n";
    }
    html += "<a href=\"";
    // A path without a host: the link leads to the live page's path on the host that served this
    // answer.
    html += kLivePagePath;
    html += "\">返回活动页</a>\n</div>\n</body>\n</html>\n";
    return html;
}

std::string NotFoundHtml() {
    return Head("页面不存在") +
           "<body>\n<div class=\"box\"><h3>404 页面不存在</h3></div>\n</body>\n</html>\n";
}

}  // namespace promosim
