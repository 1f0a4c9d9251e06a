// The HTTP server of promo-sim: httplib's routing over connections it can cut and wake.
#pragma once

#include <httplib.h>

#include <atomic>
#include <string>

namespace promosim {

// httplib::Server whose connections run through SimServer's own keep-alive loop, so that
// a handler can drop its connection without any answer, the raw request head (request line
// and header lines exactly as received) can be read, and Wake() ends every wait at once.
class SimServer : public httplib::Server {
public:
    SimServer();
    ~SimServer() override;

    bool valid() const { return m_wakeRead >= 0; }

    // Ends idle keep-alive waits and reads or writes that block; for shutting down.
    void Wake();

    // Called from a handler: the connection is closed without writing anything more.
    static void DropCurrentConnection();
    // Called from a handler: request line and header lines of the request being handled.
    static std::string CurrentRawHead();

private:
    bool process_and_close_socket(socket_t sock) override;

    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::atomic<bool> m_woken{false};
};

}  // namespace promosim
