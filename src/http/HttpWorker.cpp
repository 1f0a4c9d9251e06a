// The request worker: builds the header lines, runs the request and its redirects in a curl
// multi handle that cancellation can wake, and hands the results back.
#include "http/HttpWorker.h"

#include <openssl/ssl.h>

#include <memory>
#include <optional>

#include "http/CookieStore.h"
#include "http/CurlHandles.h"
#include "http/HttpRequestRecord.h"
#include "http/HttpsHosts.h"
#include "http/TrustStore.h"
#include "text/DelimitedText.h"
#include "text/UrlParts.h"

namespace luckycode {
namespace {

const char kDefaultAgent[] =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727; .NET CLR "
    "3.0.04506.648; .NET CLR 3.5.21022)";
const char kAcceptLine[] =
    "Accept: image/gif, image/bmp, image/x-xbitmap, image/jpeg, image/pjpeg, "
    "application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
    "application/msword, */*\r\n";
const char kTrue[] = "\xD5\xE6";  // GBK "真"
const int kMaxRedirects = 20;

bool Contains(const Text& text, const Text& what) {
    return FindText(text, what, 1, true) > 0;
}

bool StartsWithIgnoringCase(const Text& text, const Text& prefix) {
    return text.size() >= prefix.size() &&
           LowerText(text.substr(0, prefix.size())) == LowerText(prefix);
}

// The name of a header line, the part before its colon without surrounding blanks.
Text LineName(const Text& line) {
    const size_t colon = line.find(':');
    if (colon == Text::npos) return {};
    const size_t first = line.find_first_not_of(" \t");
    const size_t last = line.find_last_not_of(" \t", colon - 1);
    if (first == Text::npos || first >= colon || last == Text::npos) return {};
    return line.substr(first, last - first + 1);
}

bool HasLineNamed(const std::vector<Text>& lines, const Text& name) {
    for (const Text& line : lines)
        if (LowerText(LineName(line)) == LowerText(name)) return true;
    return false;
}

std::vector<Text> SplitLines(const Text& text) {
    std::vector<Text> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        if (end == Text::npos) end = text.size();
        if (end > pos) lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// The state of one request hop, reached from the libcurl callbacks.
struct Hop {
    HttpHandOver* handOver = nullptr;
    Bytes body;
    Text rawHeaders;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* hop = static_cast<Hop*>(user);
    hop->body.append(data, size * count);
    return size * count;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* hop = static_cast<Hop*>(user);
    Text line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // A new status line starts the headers of the next response (after "100 Continue").
    if (line.compare(0, 5, "HTTP/") == 0) {
        hop->rawHeaders.clear();
    }
    hop->rawHeaders += line + "\r\n";
    return size * count;
}

// Every TLS connection takes the certificates read once, instead of libcurl reading the bundle
// file anew for it.
CURLcode OnSslContext(CURL*, void* sslContext, void* trusted) {
    if (!trusted) return CURLE_SSL_CACERT_BADFILE;
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), static_cast<X509_STORE*>(trusted));
    return CURLE_OK;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Hop*>(user)->handOver->cancelled.load() ? 1 : 0;
}

struct HopOutcome {
    bool completed = false;  // an answer arrived
    CURLcode code = CURLE_OK;
    long status = 0;
    Text redirectUrl;
};

// Runs one hop to its end, to a failure or to cancellation.
HopOutcome RunHop(HttpHandOver& handOver, CURLM* multi, CURL* easy) {
    HopOutcome outcome;
    curl_multi_add_handle(multi, easy);
    int running = 1;
    while (!handOver.cancelled.load()) {
        if (curl_multi_perform(multi, &running) != CURLM_OK || running == 0) break;
        if (curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) break;
    }
    int queued = 0;
    outcome.code = CURLE_ABORTED_BY_CALLBACK;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
            outcome.code = message->data.result;
    }
    outcome.completed = outcome.code == CURLE_OK;
    curl_multi_remove_handle(multi, easy);
    if (outcome.completed) {
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &outcome.status);
        char* location = nullptr;
        curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
        if (location) outcome.redirectUrl = location;
    }
    return outcome;
}

struct Request {
    Text url;  // encoded
    Text method;
    Text headers;
    Bytes body;
    Text cookies;
    Text proxy;
    bool allowRedirect = false;
};

struct Response {
    Bytes body;
    Text rawHeaders;
    HttpFetchReport report;
};

HttpFailure FailureOf(CURLcode code) {
    switch (code) {
        case CURLE_OK:
            return HttpFailure::None;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            return HttpFailure::Connection;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpFailure::TimedOut;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_USE_SSL_FAILED:
            return HttpFailure::Tls;
        default:
            return HttpFailure::Other;
    }
}

Response Perform(HttpHandOver& handOver, CURLM* multi, const HttpWorkerShared& shared,
                 const Request& request) {
    Response response;
    const Text agent = AgentFor(request.headers);
    const bool ownCookies = !TrimBlanks(request.cookies).empty();
    Text hopUrl = request.url;
    Text method = request.method;
    Bytes body = request.body;
    char errorText[CURL_ERROR_SIZE];
    for (int hopCount = 0; hopCount <= kMaxRedirects && !handOver.cancelled.load(); ++hopCount) {
        EasyHandle easy(curl_easy_init());
        if (!easy) {
            response = Response{};
            response.report.failure = HttpFailure::Other;
            break;
        }
        CURL* e = easy.get();
        // Nothing secret goes over plain http to a host known to speak https: the request goes
        // there on https, with the cookies that https allows.
        hopUrl = shared.httpsHosts.Upgrade(hopUrl);
        const bool https = StartsWithIgnoringCase(hopUrl, "https://");

        // The caller's lines and the defaults, and nothing libcurl would add on its own but Host.
        std::vector<Text> lines =
            SplitLines(BuildHeaderText(request.url, method, request.headers, body));
        Text cookieLine = ownCookies ? request.cookies : shared.cookies.CookieHeaderFor(hopUrl);
        if (!cookieLine.empty()) lines.push_back("Cookie: " + cookieLine);
        if (!HasLineNamed(lines, "Accept")) lines.push_back("Accept:");
        lines.push_back("Expect:");
        // A POST without a body still gets libcurl's "Content-Length: 0": without any length
        // a server may wait for a body that never comes.
        if (method == "POST" && !HasLineNamed(lines, "Content-Type"))
            lines.push_back("Content-Type:");
        const bool proxied = !https && !request.proxy.empty();
        if (proxied) lines.push_back("Proxy-Connection:");
        HeaderList headerList;
        for (const Text& line : lines) {
            curl_slist* grown = curl_slist_append(headerList.get(), line.c_str());
            if (!grown) break;
            headerList.release();
            headerList.reset(grown);
        }

        Hop hop;
        hop.handOver = &handOver;
        curl_easy_setopt(e, CURLOPT_URL, hopUrl.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        // Connections stay open in the thread's multi handle for the next request; TLS sessions
        // and DNS answers are shared with the other threads.
        curl_easy_setopt(e, CURLOPT_SHARE, shared.curlShare.Handle());
        curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        errorText[0] = '\0';
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);
        // Each request goes to the port its URL names, https or not.
        const long port = UrlPort(hopUrl);
        if (port > 0 && port < 65536) curl_easy_setopt(e, CURLOPT_PORT, port);
        // An empty proxy also keeps libcurl from taking one from the environment.
        const std::string proxy = proxied ? "http://" + request.proxy : std::string();
        curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str());
        if (https) {
            // Verification stays on; the certificates come from the store, not from a file.
            curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
            curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
            // libcurl's own cache of a store would put the first connection's certificates in
            // place of the ones this request asks for.
            curl_easy_setopt(e, CURLOPT_CA_CACHE_TIMEOUT, 0L);
            curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
            curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA,
                             shared.trustStore.StoreFor(handOver.settings.caBundle));
        }
        if (!agent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, agent.c_str());
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headerList.get());
        if (method == "POST") {
            curl_easy_setopt(e, CURLOPT_POST, 1L);
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.data());
        } else {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        }
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &hop);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &hop);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, &hop);
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);

        const HopOutcome outcome = RunHop(handOver, multi, e);
        if (!outcome.completed) {
            response = Response{};
            response.report.failure = FailureOf(outcome.code);
            response.report.detail = errorText[0] ? errorText : curl_easy_strerror(outcome.code);
            break;
        }
        // Every hop's cookies go into the store, with their attributes.
        for (const Text& value : SetCookieValues(hop.rawHeaders))
            shared.cookies.StoreFromResponse(hopUrl, value);
        const Text host = UrlHost(hopUrl);
        if (https) {
            const std::vector<Text> strict = HeaderValues(hop.rawHeaders, "Strict-Transport-Security");
            if (!strict.empty()) shared.httpsHosts.NoteStrictTransport(host, strict.front());
        }
        response.body = std::move(hop.body);
        response.rawHeaders = std::move(hop.rawHeaders);
        response.report = HttpFetchReport{};
        const long status = outcome.status;
        response.report.status = status;
        const bool redirect =
            status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        if (!request.allowRedirect || !redirect || outcome.redirectUrl.empty()) break;
        if (!StartsWithIgnoringCase(outcome.redirectUrl, "http://") &&
            !StartsWithIgnoringCase(outcome.redirectUrl, "https://"))
            break;
        // Once on https, a request never steps down to plain http.
        if (https && !StartsWithIgnoringCase(outcome.redirectUrl, "https://")) break;
        const Text nextUrl = EncodeRequestUrl(outcome.redirectUrl);
        if (IsHttpsUpgrade(hopUrl, nextUrl)) {
            // The same request, moved to https: method, body and lines stay, as with a 308, and
            // the host is https from now on.
            shared.httpsHosts.NoteUpgrade(host, UrlPort(nextUrl));
        } else if (status != 307 && status != 308 && method == "POST") {
            method = "GET";
            body.clear();
        }
        hopUrl = nextUrl;
    }
    return response;
}

}  // namespace

void HttpHandOver::Cancel() {
    cancelled.store(true);
    std::lock_guard lock(mutex);
    if (interrupt) interrupt();
}

bool HttpHandOver::Done() {
    std::lock_guard lock(mutex);
    return done;
}

Text AgentFor(const Text& headers) {
    if (!Contains(headers, "User-Agent:")) return kDefaultAgent;
    return TrimBlanks(TextBetween(headers, "User-Agent:", "\r\n"));
}

Text BuildHeaderText(const Text& url, const Text& method, const Text& headers, const Bytes& body) {
    Text text = headers;
    if (!Contains(text, "Accept")) text += kAcceptLine;
    if (Contains(text, "Referer")) {
        // Only the marker itself goes; a line break after it stays.
        const int marker = FindText(text, "RefererNo");
        if (marker > 0) text.erase(static_cast<size_t>(marker - 1), 9);
    } else {
        text += "Referer: " + url + "\r\n";
    }
    if (!Contains(text, "Accept-Language")) text += "Accept-Language: zh-cn\r\n";
    if (method == "POST" && !body.empty()) {
        if (!Contains(text, "Content-Type"))
            text += "Content-Type: application/x-www-form-urlencoded\r\n";
        if (!Contains(text, "Content-Length"))
            text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    return text;
}

Text EncodeRequestUrl(const Text& url) {
    static const char hex[] = "0123456789ABCDEF";
    Text out;
    out.reserve(url.size());
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<Text> HeaderValues(const Text& rawHeaders, const Text& name) {
    const Text wanted = LowerText(name);
    std::vector<Text> values;
    size_t pos = 0;
    while (pos < rawHeaders.size()) {
        size_t end = rawHeaders.find('\n', pos);
        if (end == Text::npos) end = rawHeaders.size();
        Text line = rawHeaders.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        pos = end + 1;
        const size_t colon = line.find(':');
        if (colon == Text::npos || LowerText(line.substr(0, colon)) != wanted) continue;
        const size_t value = line.find_first_not_of(" \t", colon + 1);
        values.push_back(value == Text::npos ? Text() : line.substr(value));
    }
    return values;
}

std::vector<Text> SetCookieValues(const Text& rawHeaders) {
    return HeaderValues(rawHeaders, "Set-Cookie");
}

Text ReceivedCookies(const std::vector<Text>& setCookieValues) {
    Text received;
    for (const Text& value : setCookieValues) received += TextBefore(value, ";") + ";";
    return received;
}

void HttpWorker(HttpHandOver& handOver, const HttpWorkerShared& shared, CurlMulti& curlMulti) {
    CURLM* multi = curlMulti.Handle();
    Bytes buffer;
    {
        std::lock_guard lock(handOver.mutex);
        buffer = handOver.buffer;
    }
    std::optional<HttpRequestRecord> read = ReadRecord(buffer);
    buffer.clear();
    auto finish = [&handOver](const HttpRequestRecord* record, const HttpFetchReport& report) {
        std::lock_guard lock(handOver.mutex);
        if (record && !handOver.cancelled.load()) {
            handOver.buffer = WriteRecord(*record);
            handOver.report = report;
        }
        handOver.done = true;
        handOver.waker->Wake();
    };
    if (!read) {
        finish(nullptr, {});
        return;
    }
    HttpRequestRecord& record = *read;
    using S = HttpRequestRecord::Slot;
    Request request;
    request.url = EncodeRequestUrl(AsText(record.slot[S::Url]));
    request.method = AsText(record.slot[S::Method]);
    request.proxy = AsText(record.slot[S::Proxy]);
    request.headers = AsText(record.slot[S::Headers]);
    request.body = record.slot[S::Body];
    request.cookies = AsText(record.slot[S::Cookies]);
    request.allowRedirect = AsText(record.slot[S::Redirect]) == kTrue;

    if (!multi) {
        record.slot[S::Url].clear();
        record.slot[S::Redirect].clear();
        HttpFetchReport report;
        report.failure = HttpFailure::Other;
        finish(&record, report);
        return;
    }
    {
        std::lock_guard lock(handOver.mutex);
        handOver.interrupt = [multi] { curl_multi_wakeup(multi); };
    }
    Response response;
    // Methods other than GET and POST send nothing.
    if (request.method == "GET" || request.method == "POST")
        response = Perform(handOver, multi, shared, request);
    {
        std::lock_guard lock(handOver.mutex);
        handOver.interrupt = nullptr;
    }

    record.slot[S::Url] = std::move(response.body);
    record.slot[S::Cookies] = response.rawHeaders;
    record.slot[S::Method] = ReceivedCookies(SetCookieValues(response.rawHeaders));
    finish(&record, response.report);
}

}  // namespace luckycode
