#pragma once
// One accepted connection of the test server, read and written as plain TCP or, after
// AcceptTls, through TLS. The descriptor stays the caller's: the stream never closes it.
#include <atomic>
#include <cstddef>
#include <string>
#include <sys/types.h>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

class TTestStream {
public:
    explicit TTestStream(int fd) : Fd_(fd) {}
    ~TTestStream(); // ends TLS with a close_notify, so a body that ends at close is whole
    TTestStream(const TTestStream&) = delete;
    TTestStream& operator=(const TTestStream&) = delete;

    int Fd() const { return Fd_; }
    bool IsTls() const { return Ssl_ != nullptr; }
    // The host name the client asked for (SNI); empty without TLS or without a name.
    std::string ServerName() const;

    // The TLS handshake as a server; false when it fails.
    bool AcceptTls(SSL_CTX* context);
    // Waits up to ms for bytes to read; true when some are there (or the peer closed).
    bool WaitReadable(int ms) const;
    // Reads what is there, at most length bytes; 0 when the peer closed, below 0 on error.
    ssize_t Recv(char* buffer, size_t length);
    // Sends everything; false when the peer is gone.
    bool SendAll(const char* data, size_t length);

private:
    int Fd_;
    SSL* Ssl_ = nullptr;
};

// Copies bytes both ways between two sockets until either side closes or stop is set.
// Bytes already read from a before the call (pending) go to b first.
void PumpBetween(int a, int b, const std::string& pending, const std::atomic<bool>& stop);
