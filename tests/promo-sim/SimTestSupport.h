// Helpers of the promo-sim tests: a plain libcurl client and readers for the answers.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace simtest {

// Runs one blocking HTTP request per Fetch call on a libcurl handle of its own, and offers small
// readers for the JSON that comes back. FetchOptions becomes curl options, and Fetched carries the
// outcome of the transfer apart from the HTTP status. Message chains RawJsonValue, which cuts out
// a string value still escaped, into DecodeJsonText, which turns it into UTF-8, while Ret reads
// the number straight from the text. DrawForm and ExchangeTarget build what a test sends. No state
// is kept between calls, so a session lasts across requests just because the test passes the
// cookie again.
struct Fetched {
    CURLcode code = CURLE_OK;
    // Stays 0 when no status line arrived, so a timeout shows in code and not here.
    long status = 0;
    std::string headers;  // every header block received, as raw bytes
    std::string body;
    long elapsedMs = 0;
};

struct FetchOptions {
    std::string method = "GET";  // or "POST", "HEAD"
    std::string body;
    std::string cookie;                // sent as the Cookie header when not empty
    std::vector<std::string> headers;  // extra header lines
    bool follow = false;
    long timeoutMs = 10000;
    std::string caFile;                // the only authority trusted for https, when not empty
    std::vector<std::string> resolve;  // "NAME:PORT:127.0.0.1" entries, as curl --resolve takes
    // A body that would grow past this many bytes ends the transfer (CURLE_WRITE_ERROR), for
    // answers without an end; 0: no bound.
    size_t maxBodyBytes = 0;
};

// libcurl's write callback for body and headers alike. The data has no terminating zero, hence the
// explicit length, and returning any other count than the one received would make libcurl abort
// the transfer.
inline size_t AppendTo(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

struct BoundedBody {
    std::string* body;
    size_t maxBytes;
};

inline size_t AppendWithin(char* data, size_t size, size_t count, void* out) {
    auto* sink = static_cast<BoundedBody*>(out);
    if (sink->maxBytes != 0 && sink->body->size() + size * count > sink->maxBytes) return 0;
    sink->body->append(data, size * count);
    return size * count;
}

inline Fetched Fetch(const std::string& url, const FetchOptions& options = {}) {
    Fetched result;
    CURL* curl = curl_easy_init();
    curl_slist* lines = nullptr;
    for (const std::string& line : options.headers) lines = curl_slist_append(lines, line.c_str());
    if (!options.cookie.empty()) {
        lines = curl_slist_append(lines, ("Cookie: " + options.cookie).c_str());
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, lines);
    BoundedBody body{&result.body, options.maxBodyBytes};
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendWithin);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, AppendTo);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result.headers);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.timeoutMs);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, options.follow ? 1L : 0L);
    if (!options.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options.caFile.c_str());
    curl_slist* resolve = nullptr;
    for (const std::string& entry : options.resolve)
        resolve = curl_slist_append(resolve, entry.c_str());
    curl_easy_setopt(curl, CURLOPT_RESOLVE, resolve);
    if (options.method == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    if (options.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, options.body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(options.body.size()));
    }
    const auto start = std::chrono::steady_clock::now();
    result.code = curl_easy_perform(curl);
    result.elapsedMs = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now() - start)
                                             .count());
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_easy_cleanup(curl);
    curl_slist_free_all(lines);
    curl_slist_free_all(resolve);
    return result;
}

// Waits until `condition` holds, at most five seconds; false when it never did.
inline bool WaitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        // Looked at after the condition failed, so the condition runs at least once and once more
        // after the last sleep.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Decodes the \uXXXX escapes of a JSON string value (and \" \\ \n) into UTF-8.
inline std::string DecodeJsonText(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        // A backslash that ends the text starts no escape and is kept as it is.
        if (value[i] != '\\' || i + 1 >= value.size()) {
            out += value[i];
            continue;
        }
        const char kind = value[++i];
        if (kind == 'u' && i + 4 < value.size()) {
            unsigned cp = std::stoul(value.substr(i + 1, 4), nullptr, 16);
            i += 4;
            if (cp >= 0xD800 && cp < 0xDC00 && i + 6 < value.size() && value[i + 1] == '\\') {
                const unsigned low = std::stoul(value.substr(i + 3, 4), nullptr, 16);
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += 6;
            }
            // The size of the code point picks one to four UTF-8 bytes. 0x4ECA takes three: E4
            // from the top 4 bits, then BB and 8A from six bits each.
            if (cp < 0x80) {
                out += static_cast<char>(cp);
            } else if (cp < 0x800) {
                out += static_cast<char>(0xC0 | (cp >> 6));
                out += static_cast<char>(0x80 | (cp & 0x3F));
            } else if (cp < 0x10000) {
                out += static_cast<char>(0xE0 | (cp >> 12));
                out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                out += static_cast<char>(0xF0 | (cp >> 18));
                out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (cp & 0x3F));
            }
        } else if (kind == 'n') {
            out += '\n';
        } else {
            out += kind;
        }
    }
    return out;
}

// The raw value of a JSON string key (between `"key":"` and the next unescaped quote).
inline std::string RawJsonValue(const std::string& json, const std::string& key) {
    // Matches compact JSON only: a blank on either side of the colon means the key is not found.
    const std::string marker = "\"" + key + "\":\"";
    const size_t begin = json.find(marker);
    if (begin == std::string::npos) return {};
    std::string value;
    for (size_t i = begin + marker.size(); i < json.size(); ++i) {
        if (json[i] == '"') return value;
        // Copies the backslash here and the character after it below, so an escaped quote does not
        // end the value and the escapes stay whole for DecodeJsonText.
        if (json[i] == '\\' && i + 1 < json.size()) value += json[i++];
        value += json[i];
    }
    // A value with no closing quote gives the same empty text as a missing key.
    return {};
}

inline std::string Message(const std::string& json) {
    return DecodeJsonText(RawJsonValue(json, "msg"));
}

// Reads an unquoted number right after the colon; -9999 means none was found.
inline int Ret(const std::string& json) {
    std::smatch m;
    return std::regex_search(json, m, std::regex("\"ret\":(-?[0-9]+)")) ? std::stoi(m[1]) : -9999;
}

// Leaves a plus alone, and keeps a percent sign with fewer than two characters after it. The two
// characters must be hex digits, as std::stoi throws when it finds none.
inline std::string PercentDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The draw form exactly as the tool sends it, with the given token.
inline std::string DrawForm(const std::string& gtk) {
    return "gameId=&sArea=&iSex=&sRoleId=&iGender=&sServiceType=cf&objCustomMsg=&areaname=&roleid="
           "&rolelevel=&rolename=&areaid=&iActivityId=8341&iFlowId=68238&g_tk=" +
           gtk + "&sServiceDepartment=x1m1";
}

inline constexpr char kDrawTarget[] =
    "/ams/ame/ame.php?ameVersion=0.3&sServiceType=cf&iActivityId=8341&sServiceDepartment=x1m1";

// The code goes into the query as given, so a caller must percent-encode any character that has a
// meaning there.
inline std::string ExchangeTarget(const std::string& code, const std::string& t = "0.5") {
    return "/cf/a20140424cfplive/exchange.php?sKey=" + code + "&t=" + t;
}

// The no-chances sentence as the service escapes it: 22 lower-case \u groups, 132 bytes.
inline constexpr char kNoChancesMarker[] =
    "\\u5bf9\\u4e0d\\u8d77\\uff0c\\u60a8\\u6ca1\\u6709\\u62bd\\u5956\\u673a\\u4f1a\\u6216\\u8005"
    "\\u62bd\\u5956\\u673a\\u4f1a\\u5df2\\u7ecf\\u7528\\u5b8c\\uff01";

}  // namespace simtest
