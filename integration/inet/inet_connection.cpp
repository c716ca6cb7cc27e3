// A TCP connection with a time limit on every wait, so that a silent server ends a transfer
// instead of holding the engine.
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "inet.h"

namespace inet {
namespace {

// Both limits are milliseconds for a single wait, not for a whole call: three silent addresses can
// hold Open for 30 seconds, and a transfer that keeps moving has no total limit.
constexpr int kConnectMs = 10000;
constexpr int kTransferMs = 30000;

// Waits for the descriptor; false when the time ran out.
bool Ready(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    for (;;) {
        const int n = poll(&p, 1, ms);
        // An error or hang-up also wakes poll, so true only means that waiting is over; the
        // caller's next socket call tells how it went.
        if (n > 0) return true;
        // A signal restarts the wait with the full time.
        if (n == 0 || errno != EINTR) return false;
    }
}

int32_t ConnectOne(int fd, const addrinfo* a) {
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) return kOk;
    // The socket is non-blocking, so a connect under way reports EINPROGRESS and is waited for
    // below.
    if (errno != EINPROGRESS) return kCannotConnect;
    if (!Ready(fd, POLLOUT, kConnectMs)) return kTimeout;
    int error = 0;
    socklen_t len = sizeof error;
    // Writable does not mean connected: SO_ERROR holds the outcome of the finished attempt.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) return kCannotConnect;
    return kOk;
}

// Reads errno, so it must come straight after the failed call.
int32_t Broken() { return errno == ECONNRESET || errno == EPIPE ? kConnectionReset : kConnectionAborted; }

} // namespace

Connection::~Connection() {
    if (fd_ >= 0) close(fd_);
}

int32_t Connection::Open(const std::string& host, int32_t port) {
    if (port <= 0 || port > 65535) return kBadUrl;
    char service[8];
    snprintf(service, sizeof service, "%d", int(port));
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), service, &hints, &found) != 0 || !found) return kServerNotFound;
    // Keeps the last tried address's result, which is what the caller gets when none accepts.
    int32_t r = kCannotConnect;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) continue;
        r = ConnectOne(fd, a);
        if (r == kOk) {
            fd_ = fd;
            break;
        }
        close(fd);
    }
    freeaddrinfo(found);
    return r;
}

int32_t Connection::Send(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // Without MSG_NOSIGNAL, a connection closed by the server would raise SIGPIPE and could
        // end the process; here it gives EPIPE.
        const ssize_t n = send(fd_, p, size, MSG_NOSIGNAL);
        if (n > 0) {
            // The kernel may take only part: of 65536 bytes with 20000 taken, the loop goes on
            // with 45536.
            p += n;
            size -= size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!Ready(fd_, POLLOUT, kTransferMs)) return kTimeout;
        } else {
            return Broken();
        }
    }
    return kOk;
}

long Connection::Receive(char* out, size_t room) {
    for (;;) {
        const ssize_t n = recv(fd_, out, room, 0);
        if (n >= 0) return long(n);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return Broken();
        if (!Ready(fd_, POLLIN, kTransferMs)) return kTimeout;
    }
}

} // namespace inet
