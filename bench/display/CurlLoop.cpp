// The baseline of bench/display: a plain libcurl loop making the requests a redemption run
// makes, one fresh easy handle each with no connection kept (bench/network measures against a
// loop that keeps its connection).
//
//   bench_display_curl HOST:PORT CODES_FILE [-H LINE]... [--draw TARGET BODY [-D LINE]...]
//
// For each code of CODES_FILE (one a line): a GET of the redemption endpoint with the header
// lines -H, then with --draw a POST of BODY to TARGET with the header lines -D. Prints
// "cpu SECONDS", the user and system time the loop took.
#include <curl/curl.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

size_t Discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One request on a handle of its own; the answer is read and dropped.
void Fetch(const std::string& url, const std::vector<std::string>& headerLines,
           const std::string* body) {
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    for (const std::string& line : headerLines) headers = curl_slist_append(headers, line.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
    if (body) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->c_str());
    curl_easy_perform(curl);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s HOST:PORT CODES_FILE [-H LINE]... [--draw TARGET BODY]\n",
                     argv[0]);
        return 2;
    }
    const std::string origin = std::string("http://") + argv[1];
    std::vector<std::string> codes;
    std::ifstream codeFile(argv[2]);
    for (std::string code; std::getline(codeFile, code);)
        if (!code.empty()) codes.push_back(code);
    std::vector<std::string> exchangeHeaders;
    std::vector<std::string> drawHeaders;
    std::string drawTarget;
    std::string drawBody;
    for (int i = 3; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-H") && i + 1 < argc) {
            exchangeHeaders.push_back(argv[++i]);
        } else if (!std::strcmp(argv[i], "-D") && i + 1 < argc) {
            drawHeaders.push_back(argv[++i]);
        } else if (!std::strcmp(argv[i], "--draw") && i + 2 < argc) {
            drawTarget = argv[++i];
            drawBody = argv[++i];
        } else {
            std::fprintf(stderr, "%s: unknown argument %s\n", argv[0], argv[i]);
            return 2;
        }
    }

    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::mt19937_64 random{std::random_device{}()};
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    const double cpuBefore = CpuSeconds();
    for (const std::string& code : codes) {
        char t[32];
        std::snprintf(t, sizeof t, "%.16f", fraction(random));
        Fetch(origin + "/cf/a20140424cfplive/exchange.php?sKey=" + code + "&t=" + t,
              exchangeHeaders, nullptr);
        if (!drawTarget.empty()) Fetch(origin + drawTarget, drawHeaders, &drawBody);
    }
    std::printf("cpu %.6f\n", CpuSeconds() - cpuBefore);
    curl_global_cleanup();
    return 0;
}
