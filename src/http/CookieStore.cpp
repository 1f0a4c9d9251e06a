// The process-wide cookie store: a QNetworkCookieJar behind a mutex, plus GetUrlCookie.
#include "http/CookieStore.h"

#include <QDateTime>
#include <QNetworkCookieJar>
#include <algorithm>
#include <optional>

#include "http/HeaderLines.h"
#include "text/UrlParts.h"

namespace luckycode {
namespace {

// Gives the store the jar's full cookie list, which QNetworkCookieJar keeps protected.
class Jar : public QNetworkCookieJar {
public:
    QList<QNetworkCookie> All() const { return allCookies(); }
    // Whether `url` may set (or delete) `cookie`: its domain and path rules.
    bool MaySet(const QNetworkCookie& cookie, const QUrl& url) const {
        return validateCookie(cookie, url);
    }
};

QUrl ToQUrl(const Text& url) {
    QUrl result = QUrl::fromEncoded(QByteArray::fromStdString(url));
    // "http://host" has an empty path; cookie paths match against "/".
    if (result.path().isEmpty()) result.setPath(QStringLiteral("/"));
    return result;
}

// Takes the Max-Age attributes out of `setCookieValue` and gives the expiry the last well-formed
// one sets, if any (RFC 6265 5.2.2, 5.3 step 3): it wins over any Expires, wherever each stands,
// where Qt's parser lets the later of the two win and takes "+5" as well. Zero or less is the
// earliest time there is, so the cookie goes at once however coarse the clock.
std::optional<QDateTime> TakeMaxAge(QByteArray& setCookieValue, const QDateTime& now) {
    std::optional<QDateTime> expiry;
    QList<QByteArray> parts = setCookieValue.split(';');
    for (qsizetype i = parts.size() - 1; i >= 1; --i) {
        const qsizetype equals = parts[i].indexOf('=');
        if (equals < 0 ||
            !EqualsIgnoringCase(parts[i].left(equals).trimmed().toStdString(), "max-age"))
            continue;
        const QByteArray value = parts.takeAt(i).mid(equals + 1).trimmed();
        const bool negative = value.startsWith('-');
        const QByteArray digits = negative ? value.mid(1) : value;
        if (expiry || digits.isEmpty() ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        // Beyond nine digits (some 30 years) is far off all the same.
        const qint64 seconds = negative ? 0 : digits.size() > 9 ? 999999999 : digits.toLongLong();
        expiry = seconds <= 0 ? QDateTime::fromSecsSinceEpoch(0, Qt::UTC) : now.addSecs(seconds);
    }
    setCookieValue = parts.join(';');
    return expiry;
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
    if (HoldsControlCharacter(setCookieValue)) return;
    // A value whose first part has no "=" is a cookie without a name, the part its data.
    // QNetworkCookie's parser drops such a line, so it reads it under a stand-in name, which
    // then goes.
    const Text pair = setCookieValue.substr(0, setCookieValue.find(';'));
    const bool nameless = pair.find('=') == Text::npos;
    if (nameless && pair.find_first_not_of(" \t") == Text::npos) return;
    QByteArray raw = QByteArray(nameless ? "_=" : "") + QByteArray::fromStdString(setCookieValue);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const std::optional<QDateTime> maxAge = TakeMaxAge(raw, now);
    QList<QNetworkCookie> parsed = QNetworkCookie::parseCookies(raw);
    QList<QNetworkCookie> stored;
    QList<QNetworkCookie> deleted;
    for (QNetworkCookie cookie : parsed) {
        if (nameless) cookie.setName(QByteArray());
        if (maxAge) cookie.setExpirationDate(*maxAge);
        // The default path of RFC 6265 (Qt's own keeps a trailing "/", which "/a" would miss).
        if (cookie.path().isEmpty()) {
            const QString path = origin.path();
            const qsizetype slash = path.lastIndexOf(u'/');
            cookie.setPath(slash <= 0 ? QStringLiteral("/") : path.left(slash));
        }
        // Once only: without a Domain attribute the cookie gets the bare host, Qt's mark of a
        // host-only cookie, which a second pass (as QNetworkCookieJar::setCookiesFromUrl makes)
        // would turn into a domain cookie by putting a dot in front.
        cookie.normalize(origin);
        // Max-Age=0 or an Expires in the past: the service deletes the cookie of this name,
        // domain (or host, for a host-only one) and path. Qt's jar drops it without a word; the
        // browser has to hear of it too.
        const bool expired = !cookie.isSessionCookie() && cookie.expirationDate() <= now;
        std::lock_guard lock(m_mutex);
        if (!static_cast<const Jar&>(*m_jar).MaySet(cookie, origin)) continue;
        if (expired) {
            m_jar->deleteCookie(cookie);
            deleted.append(cookie);
        } else if (m_jar->insertCookie(cookie)) {
            stored.append(cookie);
        }
    }
    // Outside the lock: a directly connected slot may read the store.
    for (const QNetworkCookie& cookie : stored) emit cookieStored(cookie);
    for (const QNetworkCookie& cookie : deleted) emit cookieDeleted(cookie);
}

void CookieStore::InsertFromBrowser(const QNetworkCookie& cookie, const QUrl& origin) {
    QNetworkCookie copy = cookie;
    // The browser gives a host-only cookie its bare host as domain, as Qt does; normalizing that
    // would make it a domain cookie, so only a cookie without a domain takes the origin's host.
    if (copy.domain().isEmpty()) {
        if (!origin.isValid() || origin.host().isEmpty()) return;
        copy.normalize(origin);
    }
    if (copy.path().isEmpty()) copy.setPath(QStringLiteral("/"));
    std::lock_guard lock(m_mutex);
    m_jar->insertCookie(copy);
}

void CookieStore::RemoveFromBrowser(const QNetworkCookie& cookie) {
    std::lock_guard lock(m_mutex);
    // Only the cookie the browser had: a removal reported after a newer cookie of the same name
    // arrived (a sign-in that replaced the session) must not take the newer one away.
    for (const QNetworkCookie& held : static_cast<const Jar&>(*m_jar).All()) {
        if (held.hasSameIdentifier(cookie) && held.value() == cookie.value()) {
            m_jar->deleteCookie(held);
            return;
        }
    }
}

QList<QNetworkCookie> CookieStore::AllCookies() const {
    std::lock_guard lock(m_mutex);
    return static_cast<const Jar&>(*m_jar).All();
}

Text GetUrlCookie(const CookieStore& store, const Text& url, const Text& name) {
    // The scheme of `url` and the root path: an https page's secure cookies belong to its
    // string (its session cookie often is one), a plain-http page's do not; cookies limited to
    // a deeper path never do.
    const bool https = StartsWithIgnoringCase(url, "https://");
    const Text cookies =
        store.CookieHeaderFor((https ? "https://" : "http://") + UrlHost(url) + "/");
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
            if (EqualsIgnoringCase(pairName, name))
                return equals == Text::npos ? Text() : pair.substr(equals + 1);
        }
        pos = end + 1;
    }
    return {};
}

}  // namespace luckycode
