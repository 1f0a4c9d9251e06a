// The process-wide cookie store: a QNetworkCookieJar behind a mutex, plus GetUrlCookie.
#include "http/CookieStore.h"

#include <QNetworkCookieJar>

#include "text/UrlParts.h"

namespace luckycode {
namespace {

// Gives the store the jar's full cookie list, which QNetworkCookieJar keeps protected.
class Jar : public QNetworkCookieJar {
public:
    QList<QNetworkCookie> All() const { return allCookies(); }
};

QUrl ToQUrl(const Text& url) {
    QUrl result = QUrl::fromEncoded(QByteArray::fromStdString(url));
    // "http://host" has an empty path; cookie paths match against "/".
    if (result.path().isEmpty()) result.setPath(QStringLiteral("/"));
    return result;
}

bool SameNameIgnoringCase(const Text& a, const Text& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

}  // namespace

CookieStore::CookieStore() : m_jar(std::make_unique<Jar>()) {}
CookieStore::~CookieStore() = default;

Text CookieStore::CookieHeaderFor(const Text& url) const {
    const QUrl target = ToQUrl(url);
    if (!target.isValid()) return {};
    QList<QNetworkCookie> cookies;
    {
        std::lock_guard lock(m_mutex);
        cookies = m_jar->cookiesForUrl(target);
    }
    Text header;
    for (const QNetworkCookie& cookie : cookies) {
        if (!header.empty()) header += "; ";
        // A cookie without a name goes back as its value alone, as browsers send it (Qt's raw
        // form has nothing for it).
        header += cookie.name().isEmpty()
                      ? cookie.value().toStdString()
                      : cookie.toRawForm(QNetworkCookie::NameAndValueOnly).toStdString();
    }
    return header;
}

void CookieStore::StoreFromResponse(const Text& url, const Text& setCookieValue) {
    const QUrl origin = ToQUrl(url);
    if (!origin.isValid()) return;
    // A value whose first part has no "=" is a cookie without a name, the part its data.
    // QNetworkCookie's parser drops such a line, so it reads it under a stand-in name, which
    // then goes.
    const Text pair = setCookieValue.substr(0, setCookieValue.find(';'));
    const bool nameless = pair.find('=') == Text::npos;
    if (nameless && pair.find_first_not_of(" \t") == Text::npos) return;
    QList<QNetworkCookie> parsed = QNetworkCookie::parseCookies(
        QByteArray(nameless ? "_=" : "") + QByteArray::fromStdString(setCookieValue));
    QList<QNetworkCookie> stored;
    for (QNetworkCookie cookie : parsed) {
        if (nameless) cookie.setName(QByteArray());
        // The default path of RFC 6265 (Qt's own keeps a trailing "/", which "/a" would miss).
        if (cookie.path().isEmpty()) {
            const QString path = origin.path();
            const qsizetype slash = path.lastIndexOf(u'/');
            cookie.setPath(slash <= 0 ? QStringLiteral("/") : path.left(slash));
        }
        cookie.normalize(origin);
        std::lock_guard lock(m_mutex);
        if (m_jar->setCookiesFromUrl({cookie}, origin)) stored.append(cookie);
    }
    // Outside the lock: a directly connected slot may read the store.
    for (const QNetworkCookie& cookie : stored) emit cookieStored(cookie);
}

void CookieStore::InsertFromBrowser(const QNetworkCookie& cookie, const QUrl& origin) {
    QNetworkCookie copy = cookie;
    if (origin.isValid()) copy.normalize(origin);
    if (copy.domain().isEmpty()) return;
    if (copy.path().isEmpty()) copy.setPath(QStringLiteral("/"));
    std::lock_guard lock(m_mutex);
    m_jar->insertCookie(copy);
}

void CookieStore::RemoveFromBrowser(const QNetworkCookie& cookie) {
    std::lock_guard lock(m_mutex);
    m_jar->deleteCookie(cookie);
}

QList<QNetworkCookie> CookieStore::AllCookies() const {
    std::lock_guard lock(m_mutex);
    return static_cast<const Jar&>(*m_jar).All();
}

Text GetUrlCookie(const CookieStore& store, const Text& url, const Text& name) {
    // The scheme of `url` and the root path: an https page's secure cookies belong to its
    // string (its session cookie often is one), a plain-http page's do not; cookies limited to
    // a deeper path never do.
    const bool https = LowerText(url.substr(0, 8)) == "https://";
    const Text cookies = store.CookieHeaderFor((https ? "https://" : "http://") + UrlHost(url) + "/");
    if (name.empty()) return cookies;
    // The value of the pair whose name is exactly `name`, not a longer name ending in it.
    size_t pos = 0;
    while (pos <= cookies.size()) {
        size_t end = cookies.find(';', pos);
        if (end == Text::npos) end = cookies.size();
        size_t start = cookies.find_first_not_of(' ', pos);
        if (start != Text::npos && start < end) {
            const Text pair = cookies.substr(start, end - start);
            const size_t equals = pair.find('=');
            const Text pairName = pair.substr(0, equals);
            if (SameNameIgnoringCase(pairName, name))
                return equals == Text::npos ? Text() : pair.substr(equals + 1);
        }
        pos = end + 1;
    }
    return {};
}

}  // namespace luckycode
