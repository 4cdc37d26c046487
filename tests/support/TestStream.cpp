/*
 * Reads and writes one accepted connection of the test server, either on the bare socket or
 * through OpenSSL once AcceptTls has succeeded, and pumps bytes both ways for the CONNECT tunnel.
 * Plain writes go through SendRaw with MSG_NOSIGNAL; TLS writes go through OpenSSL, which is why
 * AcceptTls first blocks SIGPIPE on the calling thread. AcceptTls must run before the first read
 * or write that should be encrypted. The destructor sends close_notify and frees the SSL object
 * but leaves the descriptor open for its owner.
 */
#include "TestStream.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>

namespace {
constexpr int PollSliceMs = 50; // how often a pump looks at the stop flag

bool SendRaw(int fd, const char* data, size_t length) {
    while (length > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a signal that
        // would end the process.
        ssize_t sent = send(fd, data, length, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        // A send of 0 also counts as failure, so the loop cannot spin on it.
        if (sent <= 0)
            return false;
        data += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

// OpenSSL writes with write(), which raises SIGPIPE on a closed peer: the serving thread
// blocks it, so the write just fails.
void BlockSigPipe() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    // The mask is per thread, so only the serving thread that calls AcceptTls is affected.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}
} // namespace

TTestStream::~TTestStream() {
    if (Ssl_) {
        SSL_shutdown(Ssl_);
        SSL_free(Ssl_);
    }
}

std::string TTestStream::ServerName() const {
    const char* name = Ssl_ ? SSL_get_servername(Ssl_, TLSEXT_NAMETYPE_host_name) : nullptr;
    return name ? name : "";
}

bool TTestStream::AcceptTls(SSL_CTX* context) {
    BlockSigPipe();
    Ssl_ = SSL_new(context);
    if (!Ssl_)
        return false;
    SSL_set_fd(Ssl_, Fd_);
    return SSL_accept(Ssl_) == 1;
}

bool TTestStream::WaitReadable(int ms) const {
    // Bytes OpenSSL has already decrypted sit in its own buffer, where poll on the socket cannot
    // see them.
    if (Ssl_ && SSL_pending(Ssl_) > 0)
        return true;
    pollfd pfd{Fd_, POLLIN, 0};
    return poll(&pfd, 1, ms) > 0;
}

ssize_t TTestStream::Recv(char* buffer, size_t length) {
    if (!Ssl_)
        return recv(Fd_, buffer, length, 0);
    int got = SSL_read(Ssl_, buffer, static_cast<int>(length));
    if (got > 0)
        return got;
    // Only a close_notify counts as a clean close (0); every other failure is -1.
    return SSL_get_error(Ssl_, got) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
}

bool TTestStream::SendAll(const char* data, size_t length) {
    if (!Ssl_)
        return SendRaw(Fd_, data, length);
    while (length > 0) {
        // Each write is capped at 1 MiB, so the length always fits the int that SSL_write takes.
        int sent = SSL_write(Ssl_, data, static_cast<int>(std::min<size_t>(length, 1 << 20)));
        if (sent <= 0)
            return false;
        data += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

void PumpBetween(int a, int b, const std::string& pending, const std::atomic<bool>& stop) {
    if (!pending.empty() && !SendRaw(b, pending.data(), pending.size()))
        return;
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    char buffer[16 * 1024];
    while (!stop) {
        // The 50 ms time-out keeps rechecking the stop flag while neither side sends anything.
        if (poll(fds, 2, PollSliceMs) <= 0)
            continue;
        for (int side = 0; side < 2; ++side) {
            if (!fds[side].revents)
                continue;
            ssize_t got = recv(fds[side].fd, buffer, sizeof buffer, 0);
            // A close or error on either side, or a failed forward, ends the whole pump in both
            // directions.
            if (got <= 0 || !SendRaw(fds[1 - side].fd, buffer, static_cast<size_t>(got)))
                return;
        }
    }
}
