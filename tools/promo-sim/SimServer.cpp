// The HTTP server of promo-sim: HTTP/1.1 over Qt's QTcpServer or QSslServer on a thread of its own.
#include "promo-sim/SimServer.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

#include "promo-sim/SimText.h"

namespace promosim {

namespace {

// Serves HTTP/1.x on the loopback address from one thread per server, with an event loop in place
// of a thread per connection. Start loads the TLS files, starts the thread and waits until the
// port is bound or has failed. Each accepted socket gets a Connection, which gathers bytes, parses
// one request, asks the handler for a plan and carries it out before it looks at the next. The
// handler runs on the server's thread, so a slow one holds up every connection, and delays are
// therefore done with timers. Stop ends the loop and joins the thread, which must happen before
// the handler and settings go.
constexpr int kKeepAliveMs = 5000;
// The count includes the request in hand: with 99 served, the next answer says "Connection: close"
// and ends the connection.
constexpr int kMaxRequestsPerConnection = 100;
// Checked only while the end of the head has not been found, so it bounds how much input is kept
// waiting for that end.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;
constexpr size_t kMaxBodyBytes = 32 * 1024 * 1024;
// Padding is made in pieces of this size, and only while less than kWriteAhead is queued.
constexpr size_t kPadPiece = 64 * 1024;
constexpr qint64 kWriteAhead = 256 * 1024;

// A status without an entry gets the neutral word "Status", so the status line keeps its three
// parts.
const char* ReasonPhrase(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 413:
            return "Payload Too Large";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            return "Status";
    }
}

// The sizes are compared first because std::equal is given no end for the second range. Bytes are
// taken as unsigned char since std::tolower is undefined for negative values.
bool SameIgnoringCase(const std::string& a, const char* b) {
    const std::string_view other(b);
    return a.size() == other.size() &&
           std::equal(a.begin(), a.end(), other.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

std::string Trimmed(std::string_view text) {
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    const size_t end = text.find_last_not_of(" \t");
    return std::string(text.substr(begin, end - begin + 1));
}

// Returns the first match as a pointer into the request's own headers, so it is valid only while
// that list is unchanged; null means the header is absent.
const std::string* HeaderValue(const SimRequest& request, const char* name) {
    for (const auto& [key, value] : request.headers)
        if (SameIgnoringCase(key, name)) return &value;
    return nullptr;
}

// Compares whole items of a comma-separated list, so "gzip, chunked" holds "chunked" but
// "chunkedx" does not. A null value, as HeaderValue gives for an absent header, holds nothing.
bool HasToken(const std::string* value, const char* token) {
    if (!value) return false;
    size_t start = 0;
    while (start <= value->size()) {
        size_t end = value->find(',', start);
        if (end == std::string::npos) end = value->size();
        if (SameIgnoringCase(Trimmed(std::string_view(*value).substr(start, end - start)), token))
            return true;
        start = end + 1;
    }
    return false;
}

// A chunked body that starts at `from` in `in`: the body and the offset after it, or nothing
// while it is incomplete. `bad` is set for a malformed one.
std::optional<std::pair<std::string, qsizetype>> ChunkedBody(const QByteArray& in, qsizetype from,
                                                             bool& bad) {
    std::string body;
    qsizetype pos = from;
    while (true) {
        const qsizetype lineEnd = in.indexOf('\n', pos);
        if (lineEnd < 0) return std::nullopt;
        bool ok = false;
        // The size is hexadecimal and anything after a semicolon is an extension to be dropped:
        // "1A;x=y" means 26 bytes.
        const QByteArray sizeText = in.mid(pos, lineEnd - pos).split(';').front().trimmed();
        const qulonglong size = sizeText.toULongLong(&ok, 16);
        if (!ok || body.size() + size > kMaxBodyBytes) {
            bad = true;
            return std::nullopt;
        }
        pos = lineEnd + 1;
        if (size == 0) break;
        // Asks for one byte more than the data, so that the look at the line end below stays
        // inside the buffer.
        if (in.size() < pos + qsizetype(size) + 1) return std::nullopt;
        body.append(in.constData() + pos, size);
        pos += qsizetype(size);
        // The carriage return is optional. If it was the last byte received, the line feed is
        // still on its way and the body counts as incomplete, not malformed.
        if (in.at(pos) == '\r') ++pos;
        if (pos >= in.size()) return std::nullopt;
        if (in.at(pos) != '\n') {
            bad = true;
            return std::nullopt;
        }
        ++pos;
    }
    // Trailer lines up to an empty one.
    while (true) {
        const qsizetype lineEnd = in.indexOf('\n', pos);
        if (lineEnd < 0) return std::nullopt;
        const bool empty = lineEnd == pos || (lineEnd == pos + 1 && in.at(pos) == '\r');
        pos = lineEnd + 1;
        if (empty) return std::make_pair(std::move(body), pos);
    }
}

// One accepted connection: reads requests one after another, hands each to the handler and
// writes its answer before the next is looked at.
class Connection : public QObject {
public:
    // The handler and settings are kept by reference and must outlive the connection; they are
    // members of SimServer, whose Stop joins the thread first. The socket becomes a child of this
    // object and is deleted with it.
    Connection(QTcpSocket* socket, const SimHandler& handler, const SimListen& listen,
               QObject* parent)
        : QObject(parent), m_socket(socket), m_handler(handler), m_listen(listen) {
        m_socket->setParent(this);
        m_idle.setSingleShot(true);
        // The timer starts on accepting and after each answer, not on arriving bytes, so a request
        // must be complete within five seconds of that moment. It is stopped while a request is
        // being answered.
        connect(&m_idle, &QTimer::timeout, this, [this] {
            if (!m_busy) m_socket->disconnectFromHost();
        });
        // Bytes that come while an answer is under way are only stored, as Next returns at once
        // when busy. Pump calls Next again when the answer has been queued.
        connect(m_socket, &QTcpSocket::readyRead, this, [this] {
            m_in.append(m_socket->readAll());
            Next();
        });
        connect(m_socket, &QTcpSocket::bytesWritten, this, [this] { Pump(); });
        // Also ends a connection that hangs or waits out a delay when its client goes away.
        connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        m_idle.start(kKeepAliveMs);
        // Data may have arrived before readyRead was connected, and no signal would come for it
        // again.
        if (m_socket->bytesAvailable() > 0) {
            m_in.append(m_socket->readAll());
            Next();
        }
    }

private:
    // Incomplete leaves the input untouched, to be parsed again from its start when more arrives.
    // Bad is answered with badStatus and the connection closed.
    enum class Parse { Incomplete, Complete, Bad };

    // Parses the request at the start of the input into `request`; on Complete, `used` is its
    // length in bytes.
    Parse ParseRequest(SimRequest& request, qsizetype& used, int& badStatus) {
        // A head may end with either kind of empty line. The earlier one counts, since the other
        // may belong to the body.
        qsizetype headEnd = m_in.indexOf("\r\n\r\n");
        qsizetype bodyStart = headEnd < 0 ? -1 : headEnd + 4;
        const qsizetype bareEnd = m_in.indexOf("\n\n");
        if (bareEnd >= 0 && (headEnd < 0 || bareEnd < headEnd)) {
            headEnd = bareEnd;
            bodyStart = bareEnd + 2;
        }
        if (headEnd < 0) {
            badStatus = 431;
            return m_in.size() > kMaxHeadBytes ? Parse::Bad : Parse::Incomplete;
        }
        const std::string head = m_in.left(headEnd).toStdString();
        size_t lineEnd = head.find('\n');
        std::string requestLine = head.substr(0, lineEnd);
        if (!requestLine.empty() && requestLine.back() == '\r') requestLine.pop_back();
        // The first and the last space delimit the target, so a target with a raw space survives:
        // "GET /a b HTTP/1.1" gives "/a b". A line with a single space has no version and is
        // refused.
        const size_t space1 = requestLine.find(' ');
        const size_t space2 = requestLine.rfind(' ');
        badStatus = 400;
        if (space1 == std::string::npos || space2 == space1) return Parse::Bad;
        request.method = requestLine.substr(0, space1);
        request.target = requestLine.substr(space1 + 1, space2 - space1 - 1);
        const std::string version = requestLine.substr(space2 + 1);
        if (request.method.empty() || request.target.empty() || version.rfind("HTTP/1.", 0) != 0)
            return Parse::Bad;
        request.path = PercentDecode(request.target.substr(0, request.target.find('?')), false);
        // lineEnd still marks the end of the request line; it is npos at once when there are no
        // headers. Lines without a colon are skipped, not refused.
        while (lineEnd != std::string::npos) {
            const size_t start = lineEnd + 1;
            lineEnd = head.find('\n', start);
            std::string line = head.substr(
                start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            request.headers.emplace_back(line.substr(0, colon),
                                         Trimmed(std::string_view(line).substr(colon + 1)));
        }

        // HTTP/1.0 closes unless the client asks to keep the connection; later 1.x versions keep
        // it unless asked to close.
        const bool keepAlive = version == "HTTP/1.0"
                                   ? HasToken(HeaderValue(request, "Connection"), "keep-alive")
                                   : !HasToken(HeaderValue(request, "Connection"), "close");
        m_closeAfter = !keepAlive || m_served + 1 >= kMaxRequestsPerConnection;

        // Tested before Content-Length, so a request that carries both is read as chunked and its
        // length is ignored.
        if (HasToken(HeaderValue(request, "Transfer-Encoding"), "chunked")) {
            bool bad = false;
            auto chunked = ChunkedBody(m_in, bodyStart, bad);
            if (bad) return Parse::Bad;
            if (!chunked) return ContinueIfAsked(request);
            request.body = std::move(chunked->first);
            used = chunked->second;
            return Parse::Complete;
        }
        size_t length = 0;
        if (const std::string* value = HeaderValue(request, "Content-Length")) {
            bool ok = false;
            length = QByteArray::fromStdString(*value).toULongLong(&ok);
            if (!ok) return Parse::Bad;
            // Set only after the number was read: a length that is no number gets 400, one that is
            // too large gets 413.
            badStatus = 413;
            if (length > kMaxBodyBytes) return Parse::Bad;
        }
        if (m_in.size() - bodyStart < qsizetype(length)) return ContinueIfAsked(request);
        request.body = m_in.mid(bodyStart, qsizetype(length)).toStdString();
        used = bodyStart + qsizetype(length);
        return Parse::Complete;
    }

    // A client that waits for leave to send its body gets it, once.
    Parse ContinueIfAsked(const SimRequest& request) {
        if (!m_sentContinue && HasToken(HeaderValue(request, "Expect"), "100-continue")) {
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            m_sentContinue = true;
        }
        return Parse::Incomplete;
    }

    // Takes at most one request from the input and sets m_busy until its answer is queued, which
    // keeps the answers to pipelined requests in order.
    void Next() {
        if (m_busy) return;
        // Line ends between requests are ignored, as HTTP/1.1 asks.
        qsizetype blank = 0;
        while (blank < m_in.size() && (m_in.at(blank) == '\r' || m_in.at(blank) == '\n')) ++blank;
        m_in.remove(0, blank);
        if (m_in.isEmpty()) return;
        SimRequest request;
        qsizetype used = 0;
        int badStatus = 400;
        const Parse parsed = ParseRequest(request, used, badStatus);
        if (parsed == Parse::Incomplete) return;
        m_busy = true;
        m_idle.stop();
        if (parsed == Parse::Bad) {
            // After a malformed request there is no telling where the next one begins, so the rest
            // of the input is dropped and the connection closes after the answer.
            m_closeAfter = true;
            m_in.clear();
            SimReply reply;
            reply.status = badStatus;
            Send(reply, false);
            return;
        }
        // Removed before the handler is called, so that m_in begins with the next request by the
        // time Pump comes back to Next.
        m_in.remove(0, used);
        m_sentContinue = false;
        request.scheme = m_listen.certificateFile.empty() ? "http" : "https";
        const bool headOnly = request.method == "HEAD";
        // The handler only decides what will happen. The request takes effect when plan.answer is
        // called, so a hang, a drop or a cut delay leaves it without effect.
        SimPlan plan = m_handler(request);
        // Copied out first, because the plan is moved into the lambda on the next line.
        const int delayMs = plan.delayMs;
        auto carry = [this, plan = std::move(plan), headOnly] {
            if (plan.hang) return;  // busy until the client or the server goes
            if (plan.drop || !plan.answer) {
                m_socket->abort();
                deleteLater();
                return;
            }
            // The answer is made for its effect on the service and then thrown away; m_busy stays
            // set, so the client hears nothing more.
            if (plan.hangAfterHandling) {
                plan.answer();
                return;  // busy until the client or the server goes
            }
            // Applies only when this connection has already served a request. On a fresh
            // connection the request falls through to a normal answer.
            if (plan.dropAfterHandling && m_served > 0) {
                plan.answer();
                m_socket->abort();
                deleteLater();
                return;
            }
            Send(plan.answer(), headOnly);
        };
        if (delayMs > 0) {
            // With this object as the timer's context, a connection deleted during the delay
            // cancels the call, and the answer is never made.
            QTimer::singleShot(delayMs, this, std::move(carry));
        } else {
            carry();
        }
    }

    void Send(const SimReply& reply, bool headOnly) {
        const size_t size = std::max(reply.body.size(), reply.paddedSize);
        std::string out =
            "HTTP/1.1 " + std::to_string(reply.status) + " " + ReasonPhrase(reply.status) + "\r\n";
        for (const auto& [key, value] : reply.headers) out += key + ": " + value + "\r\n";
        for (const auto& [key, value] : m_listen.headers) out += key + ": " + value + "\r\n";
        if (!reply.contentType.empty()) out += "Content-Type: " + reply.contentType + "\r\n";
        // Without a length the body ends only where the connection does.
        m_endless = reply.endless && !headOnly;
        if (m_endless)
            m_closeAfter = true;
        else
            out += "Content-Length: " + std::to_string(size) + "\r\n";
        if (m_closeAfter) out += "Connection: close\r\n";
        out += "\r\n";
        if (!headOnly) out += reply.body;
        m_padLeft = headOnly ? 0 : size - reply.body.size();
        m_socket->write(out.data(), qint64(out.size()));
        m_sending = true;
        Pump();
    }

    // Queues padding while little is waiting to be sent; the reply is over once all is queued.
    void Pump() {
        if (!m_sending) return;
        static const QByteArray blanks(kPadPiece, ' ');
        if (m_endless) {
            // Until the client goes, which deletes the connection.
            while (m_socket->bytesToWrite() < kWriteAhead)
                if (m_socket->write(blanks.constData(), qint64(kPadPiece)) < 0) return;
            return;
        }
        while (m_padLeft > 0 && m_socket->bytesToWrite() < kWriteAhead) {
            const size_t piece = std::min(m_padLeft, kPadPiece);
            m_socket->write(blanks.constData(), qint64(piece));
            m_padLeft -= piece;
        }
        if (m_padLeft > 0) return;
        m_sending = false;
        m_busy = false;
        ++m_served;
        if (m_closeAfter) {
            m_socket->disconnectFromHost();
            return;
        }
        m_idle.start(kKeepAliveMs);
        Next();
    }

    QTcpSocket* m_socket;
    const SimHandler& m_handler;
    const SimListen& m_listen;
    QTimer m_idle;
    QByteArray m_in;
    bool m_busy = false;
    bool m_sending = false;
    bool m_closeAfter = false;
    bool m_sentContinue = false;
    int m_served = 0;
    size_t m_padLeft = 0;
    bool m_endless = false;  // the answer being sent has no end
};

// The TLS settings of a server from the PEM files of `listen`; nothing when either cannot be read.
std::optional<QSslConfiguration> ServerTls(const SimListen& listen) {
    // Reads every certificate in the file, so the server's own must come first and its issuers
    // after it. FixedString takes the path literally, even with wildcard characters in it.
    const QList<QSslCertificate> chain =
        QSslCertificate::fromPath(QString::fromStdString(listen.certificateFile), QSsl::Pem,
                                  QSslCertificate::PatternSyntax::FixedString);
    QFile keyFile(QString::fromStdString(listen.keyFile));
    if (chain.isEmpty() || !keyFile.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray pem = keyFile.readAll();
    // The key's algorithm must be named to load it, and a wrong guess gives a null key. RSA is
    // tried first, then elliptic curve.
    QSslKey key(pem, QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
    if (key.isNull()) key = QSslKey(pem, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    if (key.isNull()) return std::nullopt;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);  // clients bring no certificate
    return tls;
}

}  // namespace

// What the caller's thread and the server's thread share.
// The server thread's loop is told to stop through an eventfd of its own rather than an event
// posted from another thread: that goes through Qt's own locks, which ThreadSanitizer cannot
// see (Qt is not built with it), and shows as a race on the thread's event queue.
struct SimServer::Loop {
    Loop() : stopFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Loop() {
        if (stopFd >= 0) close(stopFd);
    }
    std::mutex mutex;
    std::condition_variable started;
    bool ready = false;
    int port = 0;
    int stopFd;  // readable once Stop() was called
};

SimServer::SimServer(SimHandler handler) : m_handler(std::move(handler)) {}

SimServer::~SimServer() {
    Stop();
}

int SimServer::Start(const SimListen& listen) {
    if (m_thread.joinable()) return 0;
    m_listen = listen;
    std::optional<QSslConfiguration> tls;
    if (!listen.certificateFile.empty() || !listen.keyFile.empty()) {
        tls = ServerTls(listen);
        if (!tls) return 0;
    }
    auto loop = std::make_shared<Loop>();
    if (loop->stopFd < 0) return 0;
    m_loop = loop;
    m_thread = std::thread([loop, tls, handler = &m_handler, settings = &m_listen] {
        QEventLoop eventLoop;
        auto connections = std::make_unique<QObject>();
        std::unique_ptr<QTcpServer> server;
        if (tls) {
            auto secure = std::make_unique<QSslServer>();
            secure->setSslConfiguration(*tls);
            server = std::move(secure);
        } else {
            server = std::make_unique<QTcpServer>();
        }
        const bool listening = server->listen(QHostAddress::LocalHost, quint16(settings->port));
        // A TLS connection is pending only once its handshake is over; a plain one at once.
        QObject::connect(server.get(), &QTcpServer::pendingConnectionAvailable, connections.get(),
                         [&] {
                             while (QTcpSocket* socket = server->nextPendingConnection())
                                 new Connection(socket, *handler, *settings, connections.get());
                         });
        // A stop asked for before the loop runs is still pending on the descriptor and ends it.
        QSocketNotifier stopAsked(loop->stopFd, QSocketNotifier::Read);
        QObject::connect(&stopAsked, &QSocketNotifier::activated, &eventLoop, &QEventLoop::quit);
        {
            std::lock_guard lock(loop->mutex);
            loop->ready = true;
            loop->port = listening ? server->serverPort() : 0;
        }
        loop->started.notify_all();
        if (listening) eventLoop.exec();
        // Closes every connection before the thread ends.
        connections.reset();
        server->close();
    });
    std::unique_lock lock(loop->mutex);
    loop->started.wait(lock, [&] { return loop->ready; });
    const int bound = loop->port;
    lock.unlock();
    if (bound == 0) Stop();
    return bound;
}

void SimServer::Stop() {
    if (!m_thread.joinable()) return;
    const uint64_t one = 1;
    // Only a full counter could refuse the write, and one write per server cannot fill it.
    (void)!write(m_loop->stopFd, &one, sizeof one);
    m_thread.join();
    m_loop.reset();
}

}  // namespace promosim
