// The process-wide cookie store shared by every request and mirrored with the browser.
#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QUrl>
#include <memory>
#include <mutex>

#include "text/Text.h"

class QNetworkCookieJar;

namespace luckycode {

// Thread-safe: workers store and read cookies on their own threads. Matching follows
// RFC 6265 (domain, path, secure, expiry) through QNetworkCookieJar. A cookie's domain with a
// leading dot (".example.com") is a domain cookie, sent to that domain and every name under it;
// without one ("www.example.com") it is host-only, sent to exactly that host. The browser's
// store reports cookies in the same form.
class CookieStore : public QObject {
    Q_OBJECT
public:
    CookieStore();
    ~CookieStore() override;

    // The cookies to send to `url`, as "a=1; b=2"; empty when there are none.
    Text CookieHeaderFor(const Text& url) const;

    // Stores the cookies of one Set-Cookie header value received from `url`, with all their
    // attributes. A value whose first part has no "=" ("flag", "flag; Secure") stores a cookie
    // with an empty name and that part as its value; it is sent back as the value alone.
    // A cookie without a Domain attribute is host-only, for the host of `url`.
    // A value holding a control character other than a tab is ignored whole.
    // Emits cookieStored for each cookie stored. A cookie that has expired already (Max-Age zero
    // or below, which wins over any Expires; an Expires in the past) deletes the cookie of its
    // name, domain (the host, for a host-only one) and path instead, if `url` may set it, and
    // emits cookieDeleted, whether the store held one or not. `url` may not set a cookie for
    // another domain: such a cookie, or deletion, is dropped without a signal.
    void StoreFromResponse(const Text& url, const Text& setCookieValue);

    // Puts a cookie that the browser set into the store; emits nothing, so the mirror does not
    // echo it back. Its domain is kept as the browser gives it (a bare host for a host-only
    // cookie); `origin` is the page that set it and gives the host only to a cookie without a
    // domain (it may be empty when the cookie has one).
    void InsertFromBrowser(const QNetworkCookie& cookie, const QUrl& origin);
    // Removes a cookie that the browser deleted, if the store still holds that value; emits
    // nothing.
    void RemoveFromBrowser(const QNetworkCookie& cookie);

    QList<QNetworkCookie> AllCookies() const;

signals:
    // A response stored `cookie`. Emitted on the worker's thread: connect queued.
    void cookieStored(const QNetworkCookie& cookie);
    // A response deleted `cookie` (name, domain and path; its expiry lies in the past). Emitted
    // on the worker's thread: connect queued.
    void cookieDeleted(const QNetworkCookie& cookie);

private:
    mutable std::mutex m_mutex;
    std::unique_ptr<QNetworkCookieJar> m_jar;
};

// The cookie string of the host of `url` (looked up with the scheme of `url`, http unless it is
// https, and the host; port and path play no part), or, with a `name`, the value of the cookie with
// exactly that name (ASCII case ignored) up to its ";" or the end. Empty when there is nothing.
Text GetUrlCookie(const CookieStore& store, const Text& url, const Text& name = {});

}  // namespace luckycode
