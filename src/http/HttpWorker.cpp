// The request worker: builds the header lines, runs the request and its redirects in a curl
// multi handle that cancellation can wake, and hands the results back with what became of them.
#include "http/HttpWorker.h"

#include <openssl/ssl.h>

#include <memory>
#include <optional>

#include "http/CookieStore.h"
#include "http/CurlHandles.h"
#include "http/HeaderLines.h"
#include "http/HttpRequestRecord.h"
#include "http/HttpsHosts.h"
#include "http/TrustStore.h"
#include "text/CodePages.h"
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
const int kMaxRedirects = 20;

bool Contains(const Text& text, const Text& what) {
    return FindText(text, what, 1, true) > 0;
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
        if (EqualsIgnoringCase(LineName(line), name)) return true;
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

bool IsRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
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

// One hop of a request: where it goes and what it carries. A redirect makes the next hop.
struct HopTarget {
    Text url;
    Text method;
    Bytes body;
};

// The state of one hop, reached from the libcurl callbacks.
struct Hop {
    HttpHandOver* handOver = nullptr;
    Bytes body;
    Text rawHeaders;
    int sends = 0;          // how often libcurl put the request on a connection
    bool tooLarge = false;  // the body went past kMaxAnswerBytes and the transfer was ended
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* hop = static_cast<Hop*>(user);
    const size_t bytes = size * count;
    // A body without a length, or longer than it said, is cut off here; anything but `bytes`
    // makes libcurl end the transfer.
    if (bytes > kMaxAnswerBytes - hop->body.size()) {
        hop->tooLarge = true;
        return 0;
    }
    hop->body.append(data, bytes);
    return bytes;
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

// Runs each time libcurl is about to send the request on a connection: a second time means it
// re-sent the request after a kept connection died without an answer, and the first may have
// reached the service.
int OnPrerequest(void* user, char*, char*, int, int) {
    ++static_cast<Hop*>(user)->sends;
    return CURL_PREREQFUNC_OK;
}

// Every TLS connection takes the certificates read once, instead of libcurl reading the bundle
// file anew for it. Without any (none could be read), the connection fails as trusting nothing.
CURLcode OnSslContext(CURL*, void* sslContext, void* trusted) {
    if (!trusted) return CURLE_SSL_CACERT_BADFILE;
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), static_cast<X509_STORE*>(trusted));
    return CURLE_OK;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Hop*>(user)->handOver->cancelled.load() ? 1 : 0;
}

// The header lines of one hop: the caller's and the defaults, its cookies, and nothing libcurl
// would add on its own but Host. False when memory ran out, so that a request never goes out
// with fewer lines than it was built with.
bool BuildHeaderList(const Request& request, const HopTarget& target, bool proxied,
                     const CookieStore& cookies, HeaderList& list) {
    std::vector<Text> lines =
        SplitLines(BuildHeaderText(request.url, target.method, request.headers, target.body));
    const bool ownCookies = !TrimBlanks(request.cookies).empty();
    const Text cookieLine = ownCookies ? request.cookies : cookies.CookieHeaderFor(target.url);
    if (!cookieLine.empty()) lines.push_back("Cookie: " + cookieLine);
    if (!HasLineNamed(lines, "Accept")) lines.push_back("Accept:");
    lines.push_back("Expect:");
    // A POST without a body still gets libcurl's "Content-Length: 0": without any length a
    // server may wait for a body that never comes.
    if (target.method == "POST" && !HasLineNamed(lines, "Content-Type"))
        lines.push_back("Content-Type:");
    if (proxied) lines.push_back("Proxy-Connection:");
    for (const Text& line : lines) {
        curl_slist* grown = curl_slist_append(list.get(), line.c_str());
        if (!grown) return false;
        list.release();
        list.reset(grown);
    }
    return true;
}

// The options of one hop that do not concern TLS. `hop`, `headers`, `agent`, `proxy` and
// `errorText` must outlive the transfer.
void SetTransferOptions(CURL* easy, const HopTarget& target, const curl_slist* headers,
                        const Text& agent, const std::string& proxy, CURLSH* share, Hop& hop,
                        char* errorText) {
    curl_easy_setopt(easy, CURLOPT_URL, target.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Connections stay open in the thread's multi handle for the next request; TLS sessions and
    // DNS answers are shared with the other threads.
    curl_easy_setopt(easy, CURLOPT_SHARE, share);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    errorText[0] = '\0';
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    // Each request goes to the port its URL names, https or not.
    const long port = UrlPort(target.url);
    if (port > 0 && port < 65536) curl_easy_setopt(easy, CURLOPT_PORT, port);
    // An empty proxy also keeps libcurl from taking one from the environment.
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
    if (!agent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    if (target.method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(target.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, target.body.data());
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    // A body that says it is larger ends the request before a byte of it is read.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxAnswerBytes));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &hop);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, OnPrerequest);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &hop);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &hop);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
}

// TLS of an https hop: verification stays on, with the certificates of `trusted` (an
// X509_STORE, or null for none) in place of any file.
void SetTlsOptions(CURL* easy, void* trusted) {
    curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    // libcurl's own cache of a store would put the first connection's certificates in place of
    // the ones this request asks for.
    curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, trusted);
}

struct HopOutcome {
    HttpFailure failure = HttpFailure::None;  // None: an answer arrived, whatever its status
    long status = 0;
    const char* curlWords = "";  // libcurl's name for its code, for the log
};

// Runs one hop to its end, to a failure or to cancellation, and says which.
HopOutcome RunHop(HttpHandOver& handOver, CURLM* multi, CURL* easy) {
    HopOutcome outcome;
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        outcome.failure = HttpFailure::Other;
        return outcome;
    }
    CURLMcode multiCode = CURLM_OK;
    int running = 1;
    while (!handOver.cancelled.load()) {
        multiCode = curl_multi_perform(multi, &running);
        if (multiCode != CURLM_OK || running == 0) break;
        multiCode = curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        if (multiCode != CURLM_OK) break;
    }
    std::optional<CURLcode> code;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
            code = message->data.result;
    }
    if (code) {
        long osErrno = 0;
        long verifyResult = 0;
        curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
        curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
        outcome.failure = FailureOfTransfer(*code, osErrno, verifyResult);
        outcome.curlWords = curl_easy_strerror(*code);
    } else if (handOver.cancelled.load()) {
        outcome.failure = HttpFailure::Cancelled;
    } else {
        outcome.failure =
            multiCode == CURLM_OUT_OF_MEMORY ? HttpFailure::OutOfMemory : HttpFailure::Other;
    }
    curl_multi_remove_handle(multi, easy);
    if (outcome.failure == HttpFailure::None)
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &outcome.status);
    return outcome;
}

// What an answer from `hopUrl` teaches the stack: its cookies go into the store with their
// attributes, and over https its Strict-Transport-Security policy into the known hosts (only
// the first such line counts, as RFC 6797 §8.1 says).
void LearnFromAnswer(const HttpWorkerShared& shared, const Text& hopUrl, bool https,
                     const Text& rawHeaders) {
    for (const Text& value : SetCookieValues(rawHeaders))
        shared.cookies.StoreFromResponse(hopUrl, value);
    if (!https) return;
    const std::vector<Text> strict = HeaderValues(rawHeaders, "Strict-Transport-Security");
    if (!strict.empty()) shared.httpsHosts.NoteStrictTransport(UrlHost(hopUrl), strict.front());
}

enum class RedirectStep { Stop, Follow, Refuse };

// Whether an answer with `status` and `rawHeaders` to `hop` leads to another hop, and which:
// redirects go only to http or https, never from https down to http. An upgrade (the same
// address on https) keeps method, body and lines, as a 308 does, and is remembered for the
// host and port; 301, 302 and 303 turn a POST into a GET.
RedirectStep NextHop(HopTarget& hop, long status, const Text& rawHeaders, HttpsHosts& httpsHosts) {
    if (!IsRedirect(status)) return RedirectStep::Stop;
    const Text location = RedirectTarget(rawHeaders, hop.url);
    if (location.empty()) return RedirectStep::Stop;
    const bool toHttps = StartsWithIgnoringCase(location, "https://");
    if (!toHttps && !StartsWithIgnoringCase(location, "http://")) return RedirectStep::Refuse;
    if (StartsWithIgnoringCase(hop.url, "https://") && !toHttps) return RedirectStep::Refuse;
    if (IsHttpsUpgrade(hop.url, location)) {
        httpsHosts.NoteUpgrade(UrlHost(hop.url), UrlPort(hop.url), UrlPort(location));
    } else if (status != 307 && status != 308 && hop.method == "POST") {
        hop.method = "GET";
        hop.body.clear();
    }
    hop.url = location;
    return RedirectStep::Follow;
}

struct Response {
    Bytes body;
    Text rawHeaders;
    HttpFetchReport report;
};

Response Perform(HttpHandOver& handOver, CURLM* multi, const HttpWorkerShared& shared,
                 const Request& request) {
    Response response;
    const Text agent = AgentFor(request.headers);
    HopTarget target{request.url, request.method, request.body};
    bool sentTwice = false;
    char errorText[CURL_ERROR_SIZE];
    auto fail = [&](HttpFailure failure, long status) {
        response = Response{};
        response.report.failure = failure;
        response.report.status = status;
    };
    for (int hopCount = 0;; ++hopCount) {
        if (handOver.cancelled.load()) {
            fail(HttpFailure::Cancelled, 0);
            break;
        }
        if (hopCount > kMaxRedirects) {
            fail(HttpFailure::TooManyRedirects, response.report.status);
            break;
        }
        // Nothing secret goes over plain http to a host known to speak https: the request goes
        // there on https, with the cookies that https allows.
        target.url = shared.httpsHosts.Upgrade(target.url);
        const bool https = StartsWithIgnoringCase(target.url, "https://");
        const bool proxied = !https && !request.proxy.empty();
        EasyHandle easy(curl_easy_init());
        HeaderList headers;
        if (!easy || !BuildHeaderList(request, target, proxied, shared.cookies, headers)) {
            fail(HttpFailure::OutOfMemory, 0);
            break;
        }
        Hop hop;
        hop.handOver = &handOver;
        const std::string proxy = proxied ? "http://" + request.proxy : std::string();
        SetTransferOptions(easy.get(), target, headers.get(), agent, proxy,
                           shared.curlShare.Handle(), hop, errorText);
        if (https)
            SetTlsOptions(easy.get(), shared.trustStore.StoreFor(handOver.settings.caBundle));

        const HopOutcome outcome = RunHop(handOver, multi, easy.get());
        sentTwice = sentTwice || hop.sends > 1;
        if (hop.tooLarge) {
            fail(HttpFailure::AnswerTooLarge, 0);
            break;
        }
        if (outcome.failure != HttpFailure::None) {
            fail(outcome.failure, 0);
            response.report.detail = errorText[0] ? errorText : outcome.curlWords;
            break;
        }
        LearnFromAnswer(shared, target.url, https, hop.rawHeaders);
        response.body = std::move(hop.body);
        response.rawHeaders = std::move(hop.rawHeaders);
        response.report = HttpFetchReport{};
        response.report.status = outcome.status;
        if (!request.allowRedirect) break;
        const RedirectStep step =
            NextHop(target, outcome.status, response.rawHeaders, shared.httpsHosts);
        if (step == RedirectStep::Stop) break;
        if (step == RedirectStep::Refuse) {
            response.body.clear();
            response.report.failure = HttpFailure::RedirectRefused;
            break;
        }
    }
    if (response.report.failure == HttpFailure::None && response.report.status >= 400)
        response.report.failure = HttpFailure::HttpStatus;
    response.report.mayHaveBeenSentTwice = sentTwice;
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

const Text& RedirectFlag(bool follow) {
    // Read on every request: converted once.
    static const Text yes = Gbk("真");
    static const Text no = Gbk("假");
    return follow ? yes : no;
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
    request.allowRedirect = AsText(record.slot[S::Redirect]) == RedirectFlag(true);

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
