// The HTTP server of promo-sim: HTTP/1.1 over Qt's QTcpServer (QSslServer for https) on a thread
// of its own, with the request head kept as received and answers that can wait, hang or cut the
// connection.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace promosim {

// One request as it arrived.
struct SimRequest {
    std::string scheme;  // "http", or "https" when it came over TLS
    std::string method;
    std::string target;  // as in the request line, not decoded
    std::string path;    // the target's path, percent-decoded
    std::vector<std::pair<std::string, std::string>> headers;  // in the order received
    std::string body;
};

struct SimReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;  // sent in this order
    std::string contentType;
    std::string body;
    // When above the body's size, blanks follow the body up to this many bytes, made as they
    // are sent.
    size_t paddedSize = 0;
    // Sent without a length, blanks following the body for as long as the client reads; the
    // connection closes after it.
    bool endless = false;
};

// What becomes of a request, decided when it arrives.
struct SimPlan {
    int delayMs = 0;    // nothing happens before this delay is over
    bool hang = false;  // never answer; the connection stays open until the server stops
    bool drop = false;  // close the connection without a byte of answer
    // On a connection that has answered before: make the answer (so the service acts on the
    // request), then close without a byte of it, as a kept connection that dies at the worst
    // moment. The first request of a connection is answered as usual.
    bool dropAfterHandling = false;
    // Make the answer (so the service acts on the request), then never send it: the connection
    // stays open, as for a hang.
    bool hangAfterHandling = false;
    // Makes the answer when it is due (not called for a hang or a drop, nor when the server
    // stops first).
    std::function<SimReply()> answer;
};

// Where and how a server listens.
struct SimListen {
    int port = 0;  // on 127.0.0.1; 0 picks a free one
    // PEM files of the server's certificate (the chain of its issuers may follow it) and of its
    // private key (RSA or EC, not encrypted). Both empty: plain HTTP; both given: TLS only.
    std::string certificateFile;
    std::string keyFile;
    // Header lines sent with every answer, the server's own error answers too.
    std::vector<std::pair<std::string, std::string>> headers;
};

// Called on the server's thread for every request, in the order the requests arrive.
using SimHandler = std::function<SimPlan(const SimRequest&)>;

class SimServer {
public:
    explicit SimServer(SimHandler handler);
    ~SimServer();  // Stop()
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    // Listens on a thread of its own. Gives the port, or 0 when it cannot listen or cannot load
    // the certificate and key. Needs a QCoreApplication.
    int Start(const SimListen& listen);
    // Closes every connection at once, the waiting and hanging ones too, and ends the thread.
    void Stop();

private:
    struct Loop;
    SimHandler m_handler;
    SimListen m_listen;  // read by the server's thread while it runs
    std::shared_ptr<Loop> m_loop;
    std::thread m_thread;
};

}  // namespace promosim
