// bench_http: per-request time of HttpFetch against a plain libcurl loop on promo-sim, and the
// calling thread's CPU time during a long HttpFetch wait.
#include <curl/curl.h>
#include <time.h>

#include <QCoreApplication>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "BenchTable.h"
#include "http/HttpFetch.h"
#include "http/HttpStack.h"
#include "promo-sim/PromoSim.h"

namespace {

using Clock = std::chrono::steady_clock;

// Total per loop. It has to be a multiple of kRound, because whole rounds are run but the averages
// divide by kRequests: 500 / 50 gives 10 rounds, while a round of 60 would send 540 requests and
// still divide by 500.
const int kRequests = 500;
const int kRound = 50;  // the two loops take turns, so drift in the machine's load hits both

// A complete header line, name included, because it goes into the curl_slist as it stands; kAgent
// is the bare value, since CURLOPT_USERAGENT adds the name.
const char kAccept[] =
    "Accept: image/gif, image/bmp, image/x-xbitmap, image/jpeg, image/pjpeg, "
    "application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
    "application/msword, */*";
const char kAgent[] =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727; .NET CLR "
    "3.0.04506.648; .NET CLR 3.5.21022)";

// libcurl may deliver a body in several pieces, so each is appended. Returning anything other than
// the full byte count would make libcurl abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// The baseline: a new easy handle per request, no connection reuse, the same header lines.
bool PlainCurl(const std::string& url) {
    CURL* easy = curl_easy_init();
    if (!easy) return false;
    std::string body;
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, kAccept);
    // curl_slist_append copies the string, so the temporary may end with this statement.
    headers = curl_slist_append(headers, ("Referer: " + url).c_str());
    headers = curl_slist_append(headers, "Accept-Language: zh-cn");
    // A name with nothing after the colon tells libcurl not to send that header.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // PlainCurl also runs on threads other than the main one, where libcurl must not use signals
    // for its timeouts.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_USERAGENT, kAgent);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    const CURLcode result = curl_easy_perform(easy);
    // The list is freed only after the transfer, because the handle refers to it without copying
    // it.
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    // Success means a finished transfer that brought a body; the HTTP status is not looked at.
    return result == CURLE_OK && !body.empty();
}

// Runs one request at a time for a caller that waits for it: the least that any design pays
// which keeps the caller's thread free during a request.
class WaitingThread {
public:
    WaitingThread() : m_thread([this] { Serve(); }) {}
    ~WaitingThread() {
        {
            // Setting the flag under the mutex keeps the wake-up from falling between Serve's test
            // of its condition and its going to sleep.
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // Hands over one URL and blocks until Serve has stored the result. There is a single slot for
    // the request, so only one caller may use it at a time.
    bool Run(const std::string& url) {
        std::unique_lock lock(m_mutex);
        m_url = url;
        m_pending = true;
        m_changed.notify_all();
        // The wait releases the mutex, which is what lets Serve pick the request up.
        m_changed.wait(lock, [&] { return !m_pending; });
        return m_ok;
    }

private:
    void Serve() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return m_pending || m_quit; });
            // A pending request goes before quitting: with both flags set the request is still
            // run, and the thread ends on the next pass.
            if (!m_pending) return;
            // Copied so that the mutex can be free during the request.
            const std::string url = m_url;
            lock.unlock();
            const bool ok = PlainCurl(url);
            lock.lock();
            m_ok = ok;
            m_pending = false;
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    // Serves both directions, new work and finished work. Each wait tests its own condition, so a
    // wake-up meant for the other side does no harm.
    std::condition_variable m_changed;
    std::string m_url;
    bool m_pending = false;
    bool m_ok = false;
    bool m_quit = false;
    std::thread m_thread;  // last: starts once the members above exist
};

// Counts the calling thread alone: work on other threads and time spent asleep do not show up
// here.
double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    luckycode::HttpStack stack;
    promosim::PromoSim sim;
    if (!sim.Start()) {
        std::fprintf(stderr, "promo-sim did not start\n");
        return 1;
    }
    sim.AddPage("/bench/page.html", "<p>bench</p>");
    const std::string url = "http://" + sim.HostPort() + "/bench/page.html";

    for (int i = 0; i < 20; ++i) {  // warm-up
        luckycode::Text target = url;
        luckycode::HttpFetch(stack, target);
        PlainCurl(url);
    }

    double fetchSeconds = 0;
    double curlSeconds = 0;
    double threadSeconds = 0;
    double handOffSeconds = 0;
    // Made before the rounds, so that starting the thread is not part of handOffSeconds.
    WaitingThread waitingThread;
    int failures = 0;
    for (int done = 0; done < kRequests; done += kRound) {
        auto start = Clock::now();
        for (int i = 0; i < kRound; ++i)
            if (!PlainCurl(url)) ++failures;
        curlSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        // The share of the thread per request alone: the same loop, each request on a new thread.
        start = Clock::now();
        for (int i = 0; i < kRound; ++i) {
            // Written by the worker and read only after join, which orders the two accesses.
            bool ok = false;
            std::thread worker([&] { ok = PlainCurl(url); });
            worker.join();
            if (!ok) ++failures;
        }
        threadSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        // The share of handing a request to another thread and waiting for it.
        start = Clock::now();
        for (int i = 0; i < kRound; ++i)
            if (!waitingThread.Run(url)) ++failures;
        handOffSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        start = Clock::now();
        for (int i = 0; i < kRound; ++i) {
            luckycode::Text target = url;
            if (luckycode::HttpFetch(stack, target) != "<p>bench</p>") ++failures;
        }
        fetchSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    sim.ClearLog();

    // From here on the exchange endpoint hangs, so the fetch below can end only through its time
    // limit of 5 seconds.
    promosim::Fault hang;
    hang.hang = true;
    sim.SetFault(promosim::Endpoint::Exchange, hang);
    luckycode::Text hanging = "http://" + sim.HostPort() + "/cf/a20140424cfplive/exchange.php";
    luckycode::HttpFetchOptions options;
    options.timeLimit = 5;
    // Both readings must be taken on the thread that calls HttpFetch, as the clock belongs to the
    // thread.
    const double cpuBefore = ThreadCpuSeconds();
    const auto waitStart = Clock::now();
    // HttpFetch reports a timeout through the text it returns, hence the comparison with
    // TimeoutMessage.
    const bool timedOut =
        luckycode::HttpFetch(stack, hanging, options) == luckycode::TimeoutMessage();
    const double waited = std::chrono::duration<double>(Clock::now() - waitStart).count();
    const double cpu = ThreadCpuSeconds() - cpuBefore;

    // Seconds over all rounds become milliseconds per request: 0.2 s in total is 0.2 * 1000 / 500
    // = 0.4 ms.
    const double fetchMs = fetchSeconds * 1000.0 / kRequests;
    const double curlMs = curlSeconds * 1000.0 / kRequests;
    const double threadMs = threadSeconds * 1000.0 / kRequests;
    const double handOffMs = handOffSeconds * 1000.0 / kRequests;
    using luckycode::bench::BenchRow;
    BenchRow("http", "GET per request, HttpFetch vs plain libcurl loop", {fetchMs, "ms"},
             {curlMs, "ms"}, "<= 1.3", fetchMs / curlMs <= 1.3);
    BenchRow("http", "GET per request, plain libcurl on a new thread each", {threadMs, "ms"},
             {curlMs, "ms"}, "", true);
    BenchRow("http", "GET per request, plain libcurl handed to a waiting thread", {handOffMs, "ms"},
             {curlMs, "ms"}, "", true);
    // The baseline is the length of the wait itself, so the ratio is the share of it spent on the
    // CPU: for a 5 s wait the goal allows less than 50 ms.
    BenchRow("http", "window thread CPU during a 5 s wait", {cpu * 1000.0, "ms"},
             {waited * 1000.0, "ms"}, "< 0.01", cpu / waited < 0.01);
    // A missed goal shows only in the table; the exit code reports failed requests or a wait that
    // did not time out.
    if (failures > 0 || !timedOut) {
        std::printf("failures: %d requests, wait %s\n", failures,
                    timedOut ? "timed out" : "did not time out");
        return 1;
    }
    return 0;
}
