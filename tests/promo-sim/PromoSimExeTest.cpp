// Tests of the promo-sim executable: its address line, serving curl, flags and clean exit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "promo-sim/SimTestSupport.h"
#include "support/TestCertificates.h"

// Runs the promo-sim executable as a child process and talks to it over loopback, so that flags,
// output and exit status are tested from outside. A serving test starts a SimProcess with its
// flags, takes the address from the first output line, sends requests with simtest::Fetch and ends
// the child with Finish, expecting exit status 0 after the signal. Tests of redemption first sign
// a user in and send the session cookie along. The bad-flag test goes another way: the child exits
// by itself, so its output is read to the end before its status is collected.
extern char** environ;

namespace {

// The executable as a child process with its standard output on a pipe and its standard error
// into `errorFile`.
class SimProcess {
public:
    // The usage text on bad flags would only clutter the test log: by default it goes nowhere.
    explicit SimProcess(std::vector<std::string> args, const std::string& errorFile = "/dev/null") {
        // The program's path goes in front as argv[0]. The argv pointers built below point into
        // these strings, so `args` must not change between filling argv and the spawn.
        args.insert(args.begin(), PROMO_SIM_EXE);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        // posix_spawn gets no count; the null pointer marks the end of the arguments.
        argv.push_back(nullptr);
        int fds[2];
        // Without a pipe nothing is spawned: m_pid stays -1, started() is false and the destructor
        // has nothing to do.
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child carries these actions out in the order they are added: its standard output
        // becomes the pipe's write end, then it drops the read end, which belongs to the parent.
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // posix_spawn returns an error number, 0 on success, and leaves the pid unspecified when
        // it fails. Setting -1 keeps started() false and the destructor from signalling a random
        // process.
        if (posix_spawn(&m_pid, PROMO_SIM_EXE, &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent has to give up its copy of the write end. A read sees the end of output only
        // once all write ends are closed, so RestOfOutput would otherwise wait forever.
        close(fds[1]);
        m_out = fds[0];
    }
    // Covers tests that leave early through a failed ASSERT: SIGKILL cannot be caught, so the
    // child surely ends and waitpid can collect it. After Finish m_pid is -1 and this part is
    // skipped.
    ~SimProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0) close(m_out);
    }

    // Reads standard output up to the first line end, waiting at most `timeoutMs`.
    std::string FirstLine(int timeoutMs = 10000) {
        std::string line;
        char c = 0;
        // One byte at a time, so that nothing behind the line end is taken from the pipe and the
        // next FirstLine or RestOfOutput starts exactly there. On a timeout or the end of output
        // the loop stops and the caller gets what came so far, without a line end.
        while (line.find('\n') == std::string::npos) {
            pollfd fd{m_out, POLLIN, 0};
            if (poll(&fd, 1, timeoutMs) <= 0 || read(m_out, &c, 1) != 1) break;
            line += c;
        }
        return line;
    }
    // Blocks until the child closes its standard output, so it is meant for a child that exits by
    // itself, not one that keeps serving. Calling it before Finish also keeps the child from
    // getting stuck on a full pipe while the parent waits for its exit.
    std::string RestOfOutput() {
        std::string out;
        char buf[512];
        for (ssize_t n; (n = read(m_out, buf, sizeof(buf))) > 0;) out.append(buf, n);
        return out;
    }
    // Exit status after `signal` (0 sends none); -1 when it did not exit normally.
    int Finish(int signal) {
        // With 0 nothing is sent and the wait below lasts until the child ends of its own accord.
        if (signal) kill(m_pid, signal);
        int status = 0;
        waitpid(m_pid, &status, 0);
        // Once collected, the pid may be given to another process; -1 keeps the destructor from
        // killing that one.
        m_pid = -1;
        // A child that the signal itself killed did not exit normally and gives -1. A 0 after
        // SIGTERM therefore shows that the program caught the signal and shut down.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool started() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
    // Read end of the child's standard output, owned by this object and closed in its destructor;
    // -1 while there is no pipe.
    int m_out = -1;
};

// The service's own messages, for ret 0 and for ret 104. They tell its usual answers from those
// set with --answer or --answers.
const char kRedeemed[] = "兑换成功，您获得了一次抽奖机会";
const char kInvalid[] = "幸运码无效，请核对后再输入";

// Signs `user` in through the sign-in form of the service at `base`; the options returned carry
// the session's cookie.
simtest::FetchOptions SignIn(const std::string& base, const std::string& user) {
    simtest::FetchOptions post;
    post.method = "POST";
    post.body = "username=" + user + "&password=pw";
    std::smatch skey;
    const simtest::Fetched answer = simtest::Fetch(base + "/radu/s5/login", post);
    // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and cannot be used
    // in a function that returns one. Without a match the cookie becomes a bare "skey=" and the
    // caller goes on without a session.
    EXPECT_TRUE(std::regex_search(answer.headers, skey, std::regex("skey=(@[A-Za-z0-9]{9})")))
        << answer.headers;
    // Fresh options instead of `post`, so that the caller's next requests are not sent as POSTs
    // with the sign-in form as their body.
    simtest::FetchOptions signedIn;
    signedIn.cookie = "skey=" + skey[1].str();
    return signedIn;
}

std::string ReadFile(const std::string& path) {
    // A file that cannot be opened gives an empty string, which then fails the caller's
    // comparison.
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(PromoSimExe, PrintsItsAddressServesCurlAndStopsOnSignal) {
    // Both signals must lead to the same clean exit. Each ends its process, so each gets a new
    // one.
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        SimProcess sim({"--port", "0", "--codes", "AAAAAA,BBBBBB", "--min-interval", "0"});
        ASSERT_TRUE(sim.started());
        std::smatch m;
        const std::string line = sim.FirstLine();
        // regex_match has to cover the whole line including its line end, so text before or after
        // the address fails too. The port is not known beforehand, hence the ASSERT: without this
        // line there is nothing to connect to.
        ASSERT_TRUE(std::regex_match(
            line, m, std::regex("promo-sim listening on (http://127\\.0\\.0\\.1:[0-9]+)\n")))
            << line;
        const std::string base = m[1];
        const simtest::Fetched page = simtest::Fetch(base + "/radu/s5/live.html");
        EXPECT_EQ(page.status, 200);
        // Without a session the live page offers the sign-in form.
        EXPECT_NE(page.body.find("id=\"login\""), std::string::npos);
        // --codes replaces the demo codes; without a session the answer is "not signed in".
        EXPECT_EQ(simtest::Ret(simtest::Fetch(base + simtest::ExchangeTarget("AAAAAA")).body), 101);
        EXPECT_EQ(sim.Finish(signal), 0);
    }
}

TEST(PromoSimExe, FaultFlagsApply) {
    // Two faults for two endpoints in one process: the second --fault must add to the first, not
    // replace it.
    SimProcess sim({"--fault", "live:status=503", "--fault", "exchange:close"});
    const std::string line = sim.FirstLine();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m, std::regex("http://127\\.0\\.0\\.1:[0-9]+")));
    EXPECT_EQ(simtest::Fetch(m.str() + "/radu/s5/live.html").status, 503);
    // CURLE_GOT_NOTHING is libcurl's result for a connection closed without a byte of answer, so
    // the fault acts before the missing session could be answered.
    EXPECT_EQ(simtest::Fetch(m.str() + simtest::ExchangeTarget("A7K2QX")).code, CURLE_GOT_NOTHING);
    EXPECT_EQ(sim.Finish(SIGTERM), 0);
}

TEST(PromoSimExe, SiteDomainNamesItsHostsAndAnswersByHost) {
    SimProcess sim({"--site-domain", "example.com"});
    std::smatch m;
    const std::string line = sim.FirstLine();
    ASSERT_TRUE(std::regex_search(line, m, std::regex("http://127\\.0\\.0\\.1:([0-9]+)"))) << line;
    const std::string port = m[1];
    // The second output line. All four hosts share the one port, so the Host header alone tells
    // them apart.
    EXPECT_EQ(sim.FirstLine(), "site: live page http://www.example.com:" + port +
                                   ", sign-in http://login.example.com:" + port +
                                   ", redemption http://act.example.com:" + port +
                                   ", draw http://draw.example.com:" + port + "\n");
    simtest::FetchOptions www;
    // Naming the host in the header makes a DNS lookup unnecessary: the connection still goes to
    // 127.0.0.1.
    www.headers = {"Host: www.example.com:" + port};
    EXPECT_EQ(simtest::Fetch(m.str() + "/radu/s5/live.html", www).status, 200);
    // Here curl sends the address itself as Host. That is none of the site's hosts, so the page is
    // not found.
    EXPECT_EQ(simtest::Fetch(m.str() + "/radu/s5/live.html").status, 404);
    EXPECT_EQ(sim.Finish(SIGTERM), 0);
}

TEST(PromoSimExe, HostOnlyCookieFlagSetsTheCookieOnTheSignedInLivePage) {
    SimProcess sim({"--host-only-cookie", "visit", "--min-interval", "0"});
    std::smatch m;
    const std::string line = sim.FirstLine();
    ASSERT_TRUE(std::regex_search(line, m, std::regex("http://127\\.0\\.0\\.1:[0-9]+"))) << line;
    // Copied now, because `m` is used again for the session cookie below and would lose the
    // address.
    const std::string base = m.str();
    simtest::FetchOptions signIn;
    signIn.method = "POST";
    signIn.body = "username=bob&password=pw";
    const simtest::Fetched signedIn = simtest::Fetch(base + "/radu/s5/login", signIn);
    ASSERT_TRUE(std::regex_search(signedIn.headers, m, std::regex("skey=(@[A-Za-z0-9]{9})")))
        << signedIn.headers;
    simtest::FetchOptions withSession;
    withSession.cookie = "skey=" + m[1].str();
    const simtest::Fetched page = simtest::Fetch(base + "/radu/s5/live.html", withSession);
    // The line end right after Path=/ is part of the check: a Domain attribute would break the
    // match, and its absence is what makes a cookie host-only.
    EXPECT_TRUE(
        std::regex_search(page.headers, std::regex("Set-Cookie: visit=o[0-9]+; Path=/\r\n")))
        << page.headers;
    const simtest::Fetched out = simtest::Fetch(base + "/radu/s5/logout", withSession);
    // Signing out removes the cookie too: an empty value with Max-Age=0 tells the client to drop
    // it at once.
    EXPECT_NE(out.headers.find("Set-Cookie: visit=; Path=/; Max-Age=0\r\n"), std::string::npos)
        << out.headers;
    EXPECT_EQ(sim.Finish(SIGTERM), 0);
}

TEST(PromoSimExe, RedeemLimitAndHandledNoAnswerOnceFlagsApply) {
    SimProcess sim(
        {"--redeem-limit", "1", "--handled-no-answer-once", "A7K2QX", "--min-interval", "0"});
    std::smatch m;
    const std::string line = sim.FirstLine();
    ASSERT_TRUE(std::regex_search(line, m, std::regex("http://127\\.0\\.0\\.1:[0-9]+"))) << line;
    const std::string base = m.str();
    simtest::FetchOptions bob = SignIn(base, "bob");
    // The first redemption is never answered, so a short limit keeps the test quick. It also holds
    // for bob's next request, which does get its answer.
    bob.timeoutMs = 300;
    EXPECT_EQ(simtest::Fetch(base + simtest::ExchangeTarget("A7K2QX"), bob).code,
              CURLE_OPERATION_TIMEDOUT);
    // The silent redemption was bob's one.
    EXPECT_EQ(simtest::Ret(simtest::Fetch(base + simtest::ExchangeTarget("B3M9TZ"), bob).body),
              105);
    // The same code works for alice: the limit counts per user, and bob's refused try (105) did
    // not use the code up.
    const simtest::FetchOptions alice = SignIn(base, "alice");
    EXPECT_EQ(simtest::Ret(simtest::Fetch(base + simtest::ExchangeTarget("B3M9TZ"), alice).body),
              0);
    EXPECT_EQ(sim.Finish(SIGTERM), 0);
}

TEST(PromoSimExe, LimitFlagsApply) {
    // An unknown code answers 104 when the request gets past the limits and 102 when a limit stops
    // it. The bucket 0.001:2 lets two through and needs 1000 seconds for the next token, so the
    // third gets 102. The window 2:1000 allows two in 1000 seconds, with the same result. In the
    // third row 60000 ms times 0.000001 leaves 0.06 ms between requests, so all three pass. In the
    // last row the change comes after the first request, yet that request still counts towards the
    // window's two.
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::vector<int> rets;  // of three redemptions in a row
    } rows[] = {
        {"bucket", {"--min-interval", "0", "--bucket", "0.001:2"}, {104, 104, 102}},
        {"window", {"--min-interval", "0", "--window", "2:1000"}, {104, 104, 102}},
        // A minute shrunk to less than a tenth of a millisecond.
        {"limit change with a factor",
         {"--min-interval", "60000", "--limit-change-after", "1:0.000001"},
         {104, 104, 104}},
        {"limit change keeps the window's count",
         {"--min-interval", "0", "--window", "2:1000", "--limit-change-after", "1"},
         {104, 104, 102}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new process for each row, so that no count or bucket carries over.
        SimProcess sim(row.args);
        std::smatch m;
        const std::string line = sim.FirstLine();
        ASSERT_TRUE(std::regex_search(line, m, std::regex("http://127\\.0\\.0\\.1:[0-9]+")))
            << line;
        const std::string base = m.str();
        const simtest::FetchOptions bob = SignIn(base, "bob");
        std::vector<int> rets;
        // The same unknown code each time: nothing is redeemed, so a differing ret can only come
        // from the limits.
        for (int i = 0; i < 3; ++i) {
            rets.push_back(
                simtest::Ret(simtest::Fetch(base + simtest::ExchangeTarget("NOSUCH"), bob).body));
        }
        EXPECT_EQ(rets, row.rets);
        EXPECT_EQ(sim.Finish(SIGTERM), 0);
    }
}

TEST(PromoSimExe, AnswerFlagsAndAnswersFilesGiveCodesTheirAnswers) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string file = dir.filePath("answers.txt").toStdString();
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before the child reads it. Were the byte order mark not skipped, the first line would not
    // begin with # and would be refused as a bad line.
    std::ofstream(file, std::ios::binary) << "\xEF\xBB\xBF# after a byte order mark\n"
                                             "FILE01=-5:文件里的:回答=是\n"
                                             "\n"
                                             "#HASH01=9:注释\n"
                                             "FILE02=3:行尾\r\n"
                                             "FILE03=1:旧的\n";
    // The order of the flags matters: the file sets FILE03 to ret 1, and the --answer after it
    // replaces that with 2. An answer splits at the first equals sign, then at the first colon
    // behind it: AB:01=5:冒号 gives code AB:01, ret 5 and message 冒号.
    SimProcess sim({"--min-interval", "0", "--answer", "BUSY01=107:系统繁忙:稍后=再试", "--answer",
                    "GIFT01=0:兑换成功", "--answer", "AB:01=5:冒号", "--answers", file, "--answer",
                    "FILE03=2:新的"});
    std::smatch m;
    const std::string line = sim.FirstLine();
    ASSERT_TRUE(std::regex_search(line, m, std::regex("http://127\\.0\\.0\\.1:[0-9]+"))) << line;
    const std::string base = m.str();
    const simtest::FetchOptions bob = SignIn(base, "bob");
    struct Row {
        const char* name;
        std::string code;  // as it goes into the query
        int ret;
        std::string message;
    };
    // %23 is an encoded #; a bare one would start the URL's fragment and never reach the server.
    // That row gets the ordinary 104, which shows that the file's #HASH01 line was taken as a
    // comment and not as a code. The last row shows that codes without an answer of their own are
    // still redeemed as usual.
    const Row rows[] = {
        {"--answer, its message split at the first colon", "BUSY01", 107, "系统繁忙:稍后=再试"},
        {"a second --answer, ret 0", "GIFT01", 0, "兑换成功"},
        {"a code with a colon, split at the first equals sign", "AB:01", 5, "冒号"},
        {"file line", "FILE01", -5, "文件里的:回答=是"},
        {"file line ending in CR LF", "FILE02", 3, "行尾"},
        {"a later --answer replaces the file's", "FILE03", 2, "新的"},
        {"commented-out line", "%23HASH01", 104, kInvalid},
        {"code without an answer", "A7K2QX", 0, kRedeemed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const simtest::Fetched answer =
            simtest::Fetch(base + simtest::ExchangeTarget(row.code), bob);
        EXPECT_EQ(simtest::Ret(answer.body), row.ret) << answer.body;
        EXPECT_EQ(simtest::Message(answer.body), row.message);
    }
    EXPECT_EQ(sim.Finish(SIGTERM), 0);
}

TEST(PromoSimExe, TlsFlagsServeHttpsAndSendThePlainPortThere) {
    // One certificate for the four host names that --site-domain example.com produces; the client
    // checks the name in the URL against them.
    const testsupport::TestCertificates certificates(
        {"www.example.com", "login.example.com", "act.example.com", "draw.example.com"});
    ASSERT_TRUE(certificates.Made());
    SimProcess sim({"--site-domain", "example.com", "--tls-cert", certificates.Certificate(),
                    "--tls-key", certificates.Key()});
    std::smatch m;
    const std::string line = sim.FirstLine();
    ASSERT_TRUE(
        std::regex_match(line, m,
                         std::regex("promo-sim listening on https://127\\.0\\.0\\.1:([0-9]+), "
                                    "and on http://127\\.0\\.0\\.1:([0-9]+) answering 301 "
                                    "to https\n")))
        << line;
    // The line names the https port first and the plain one second. Both are copied, as `m` points
    // into `line`.
    const std::string https = m[1];
    const std::string http = m[2];
    EXPECT_NE(https, http);
    EXPECT_EQ(sim.FirstLine(), "site: live page https://www.example.com:" + https +
                                   ", sign-in https://login.example.com:" + https +
                                   ", redemption https://act.example.com:" + https +
                                   ", draw https://draw.example.com:" + https + "\n");
    simtest::FetchOptions options;
    options.caFile = certificates.Authority();
    options.resolve = {"www.example.com:" + https + ":127.0.0.1",
                       "www.example.com:" + http + ":127.0.0.1"};
    const simtest::Fetched page =
        simtest::Fetch("https://www.example.com:" + https + "/radu/s5/live.html", options);
    EXPECT_EQ(page.code, CURLE_OK);
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.headers.find("Strict-Transport-Security: max-age=31536000\r\n"),
              std::string::npos);
    // The answer itself is examined, not the page behind it: status 301, and a Location with the
    // https scheme and port but the same host, path and query.
    const simtest::Fetched moved =
        simtest::Fetch("http://www.example.com:" + http + "/radu/s5/live.html?x=1", options);
    EXPECT_EQ(moved.status, 301);
    EXPECT_NE(moved.headers.find("Location: https://www.example.com:" + https +
                                 "/radu/s5/live.html?x=1\r\n"),
              std::string::npos)
        << moved.headers;
    EXPECT_EQ(sim.Finish(SIGTERM), 0);
}

TEST(PromoSimExe, HelpAndBadFlags) {
    const testsupport::TestCertificates certificates({"www.example.com"});
    ASSERT_TRUE(certificates.Made());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string errorFile = dir.filePath("stderr.txt").toStdString();
    const std::string badAnswers = dir.filePath("bad-answers.txt").toStdString();
    // The comment line counts as well, so the bad line is number 3, as the complaint expected
    // below says.
    std::ofstream(badAnswers, std::ios::binary) << "# one bad line\nBUSY01=107:ok\nBUSY02 107\n";
    const std::string missing = dir.filePath("none.txt").toStdString();
    const std::string badAnswer = "bad option --answer";
    // Status 2 means that the command line or an answers file was refused, 1 that well-formed
    // options failed later, here a key file given as the certificate. An empty complaint leaves
    // standard error unchecked. Some values sit just past an edge: 65536 is one more than the
    // highest port, 1O7 has a letter O in it, the twenty nines exceed a 64-bit long, and in
    // \xD6\xD0 the second byte cannot continue a UTF-8 sequence begun by the first.
    struct Row {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string complaint = {};  // what standard error says, when the row names it
    } rows[] = {
        {"help", {"--help"}, 0},
        {"unknown flag", {"--nope", "1"}, 2},
        {"missing value", {"--port"}, 2},
        {"bad port", {"--port", "70000"}, 2},
        {"bad fault endpoint", {"--fault", "moon:hang"}, 2},
        {"bad fault mode", {"--fault", "draw:explode"}, 2},
        {"fault number missing", {"--fault", "draw:status"}, 2},
        {"site domain without a dot", {"--site-domain", "localhost"}, 2},
        {"site domain with a slash", {"--site-domain", "example.com/x"}, 2},
        {"certificate without a key", {"--tls-cert", certificates.Certificate()}, 2},
        {"key without a certificate", {"--tls-key", certificates.Key()}, 2},
        {"bad https port", {"--https-port", "65536"}, 2},
        {"host-only cookie name with a semicolon", {"--host-only-cookie", "a;b"}, 2},
        {"empty host-only cookie name", {"--host-only-cookie", ""}, 2},
        {"negative redeem limit", {"--redeem-limit", "-1"}, 2},
        {"redeem limit not a number", {"--redeem-limit", "two"}, 2},
        {"answer without an equals sign", {"--answer", "BUSY01"}, 2, badAnswer},
        {"answer without a colon", {"--answer", "BUSY01=107"}, 2, badAnswer},
        {"answer with an empty code", {"--answer", "=107:x"}, 2, badAnswer},
        {"answer with an empty ret", {"--answer", "BUSY01=:x"}, 2, badAnswer},
        {"answer with a ret not a number", {"--answer", "BUSY01=1O7:x"}, 2, badAnswer},
        {"answer with a blank before the ret", {"--answer", "BUSY01= 7:x"}, 2, badAnswer},
        {"answer with a ret past a long",
         {"--answer", "BUSY01=99999999999999999999:x"},
         2,
         badAnswer},
        {"answer with a message not UTF-8", {"--answer", "BUSY01=107:\xD6\xD0"}, 2, badAnswer},
        {"bad answer after a good one",
         {"--answer", "BUSY01=107:x", "--answer", "BUSY02"},
         2,
         badAnswer + " BUSY02"},
        {"answers file missing", {"--answers", missing}, 2, "--answers cannot read " + missing},
        {"answers file with a bad line",
         {"--answers", badAnswers},
         2,
         "--answers " + badAnswers + ":3: not CODE=RET:MESSAGE: BUSY02 107\n"},
        {"bucket without a burst", {"--bucket", "2"}, 2, "bad option --bucket 2"},
        {"bucket with an empty rate", {"--bucket", ":5"}, 2},
        {"bucket with a rate of 0", {"--bucket", "0:5"}, 2},
        {"bucket with a negative rate", {"--bucket", "-1:5"}, 2},
        {"bucket with a rate in exponent form", {"--bucket", "1e3:5"}, 2},
        {"bucket with an endless rate", {"--bucket", "inf:5"}, 2},
        {"bucket with a blank before the rate", {"--bucket", " 2:5"}, 2},
        {"bucket with a burst of 0", {"--bucket", "2:0"}, 2},
        {"bucket with a burst not whole", {"--bucket", "2:1.5"}, 2},
        {"bucket with letters after the burst", {"--bucket", "2:5x"}, 2},
        {"window without seconds", {"--window", "10"}, 2},
        {"window with a count of 0", {"--window", "0:5"}, 2},
        {"window of 0 seconds", {"--window", "10:0"}, 2},
        {"window with seconds not a number", {"--window", "10:five"}, 2},
        {"limit change after 0", {"--limit-change-after", "0"}, 2},
        {"limit change with an empty factor", {"--limit-change-after", "150:"}, 2},
        {"limit change with a factor of 0", {"--limit-change-after", "150:0"}, 2},
        {"limit change after no number", {"--limit-change-after", ":2"}, 2},
        {"certificate that does not load",
         {"--tls-cert", certificates.Key(), "--tls-key", certificates.Key()},
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one error file. SimProcess opens it with O_TRUNC, so it holds this row's
        // text alone.
        SimProcess sim(row.args, errorFile);
        // Reading to the end of output is also the wait for the child to stop; Finish(0) then just
        // collects the status. The error file is read after that, when the child can write no
        // more.
        const std::string out = sim.RestOfOutput();
        EXPECT_EQ(sim.Finish(0), row.status);
        if (!row.complaint.empty()) {
            const std::string error = ReadFile(errorFile);
            // rfind with position 0 can match only at the very start, so this is a prefix test:
            // the complaint must come first, and the usage text may follow it.
            EXPECT_EQ(error.rfind("promo-sim: " + row.complaint, 0), 0u) << error;
        }
        // Only the help row expects 0. Its text must come on standard output and name these flags
        // together with the form of their values.
        if (row.status == 0) {
            EXPECT_NE(out.find("--fault ENDPOINT:MODE"), std::string::npos);
            EXPECT_NE(out.find("--site-domain DOMAIN"), std::string::npos);
            EXPECT_NE(out.find("--host-only-cookie NAME"), std::string::npos);
            for (const char* flag :
                 {"--tls-cert FILE", "--tls-key FILE", "--https-port N", "--redeem-limit N",
                  "--handled-no-answer-once A,B,...", "--answer CODE=RET:MESSAGE", "--answers FILE",
                  "--bucket RATE:BURST", "--window COUNT:SECONDS",
                  "--limit-change-after N[:FACTOR]"})
                EXPECT_NE(out.find(flag), std::string::npos) << flag;
        }
    }
}

}  // namespace
