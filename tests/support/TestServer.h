#pragma once
// A real HTTP/1.x server on 127.0.0.1 for the tests of the web side. It listens on a free
// port from construction to destruction, answers each connection on a thread of its own
// (one request per connection, then it closes, unless keep-alive is on), records every
// request, counts the connections it accepts, and can fail on purpose.
//
// The program reaches it through its own proxy options, so engine host names stay as they
// are and requests arrive in absolute form ("GET http://images.example.com/p?q HTTP/1.0").
// Origin-form requests ("GET /p?q HTTP/1.1" with a Host header) work too, for direct use.
//
//     TTestServer server;
//     server.UseAsProxy();                                   // Use=1, Host, Port; no User
//     server.Route("images.example.com/find?q=cat", TTestResponse::Ok(page));
//     server.RoutePrefix("pics.example.com/", TTestResponse::Ok(jpegBytes));
//     server.Route("/direct", TTestResponse::Ok("hi"));      // any host
//     server.RouteHandler("api.example.com/x", [](const TTestRequest& r) { ... });
//     ... run the code under test ...
//     server.Requests().at(0).Header("User-Agent");
//
// Route keys are host + path (query included), e.g. "images.example.com/find?q=cat"; a key
// that begins with "/" matches that path on any host. Exact routes win over prefix routes,
// longer prefixes over shorter ones, and registering a key again replaces it. Anything else
// gets 404.
//
// https: a second port speaks TLS with certificates of a test CA (TestCertificates.h) for
// whatever host name the client asks for. As a proxy the server answers CONNECT by
// tunnelling to that port, so "https://images.example.com/p" through the proxy options
// reaches the same routes as http does; the CONNECT requests are kept apart (Tunnels()).
//
//     WriteWholeFile(caFile, TTestCa::Tests().CertPem());
//     IniOptions.CAFile = caFile;
//     server.UseAsProxy();                 // or direct: server.TlsUrl("/p")
#include "TestStream.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class TTestCa;

// How a response misbehaves.
enum class TFault {
    None,
    Reset,    // sends FaultAfterBytes body bytes, then resets the connection (RST)
    Stall,    // sends FaultAfterBytes body bytes, then sends nothing for StallMs (or until
              // the client closes, when StallMs is below 0)
    Truncate, // announces Content-Length + TruncateMissingBytes, sends the body, closes
    SlowBody, // sends the body in ChunkBytes pieces with PauseMs between them; notes how far
              // it got when the client closed (TTestRequest::BodyBytesSent)
};

struct TTestResponse {
    int Status = 200;
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body;
    // When above 0: a body of this many bytes made while it is sent, never held in memory:
    // Body first (a picture's header, say), then a repeating pattern of letters.
    uint64_t GeneratedBodyBytes = 0;
    bool SendContentLength = true;             // false: the body ends when the server closes
    std::optional<long long> LastModifiedUnix; // sends a Last-Modified header
    TFault Fault = TFault::None;
    uint64_t FaultAfterBytes = 0;      // Reset, Stall
    int StallMs = -1;                  // Stall
    uint64_t TruncateMissingBytes = 0; // Truncate
    size_t ChunkBytes = 512;           // SlowBody
    int PauseMs = 20;                  // SlowBody

    static TTestResponse Ok(std::string body, std::string contentType = "text/html");
    static TTestResponse Error(int status);
    static TTestResponse Redirect(std::string location, int status = 302);
    static TTestResponse ResetAfter(std::string body, uint64_t bytesBeforeReset);
    static TTestResponse Stalled(std::string body = "", uint64_t bytesBeforeStall = 0);
    static TTestResponse Truncated(std::string body, uint64_t missingBytes);
    static TTestResponse Slow(std::string body, size_t chunkBytes, int pauseMs);
    static TTestResponse Huge(uint64_t bytes, bool sendContentLength);
};

// One request as it arrived, and how its response went.
struct TTestRequest {
    std::string RequestLine; // "GET http://h/p?q HTTP/1.0"
    std::string Method;
    std::string Target;  // as sent: absolute or origin form
    std::string Host;    // from an absolute target, else the Host header
    std::string Path;    // path and query, "/" at least
    std::string Version; // "HTTP/1.0" or "HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> Headers; // in order, as sent
    bool Tls = false;                                         // came over the TLS port
    std::string ServerName;                                   // the host name asked for by SNI
    std::chrono::steady_clock::time_point Arrived{};          // when its head was read
    // Filled in as the response goes out:
    uint64_t BodyBytesSent = 0;
    bool ClientClosedEarly = false; // the client closed before the whole body was sent
    bool Done = false;              // the server has finished with this request

    // The first header of that name (compared without case); empty when absent.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

// Points the program's proxy options at a test server listening on that port of
// 127.0.0.1 (one of another process): Use on, no User or Password.
void UseProxyAt(int port);

class TTestServer {
public:
    using THandler = std::function<TTestResponse(const TTestRequest&)>;

    // Listens at once; throws std::runtime_error when it cannot. The first server of the
    // process also runs curl_global_init, as main does for the program.
    TTestServer();
    ~TTestServer(); // stops quickly: open connections are cut, stalls end
    TTestServer(const TTestServer&) = delete;
    TTestServer& operator=(const TTestServer&) = delete;

    int Port() const { return Port_; }
    std::string HostPort() const; // "127.0.0.1:<port>"
    // "http://127.0.0.1:<port>" + path, for direct requests.
    std::string Url(const std::string& path) const;
    // The port that speaks TLS, and "https://localhost:<tls port>" + path.
    int TlsPort() const { return TlsPort_; }
    std::string TlsUrl(const std::string& path) const;
    // The CA whose certificates the TLS port presents; TTestCa::Tests() until set.
    void SetTlsIssuer(TTestCa& issuer) { Issuer_ = &issuer; }

    // Points the program's proxy options at this server: Use on, Host 127.0.0.1, Port, and
    // empty User and Password.
    void UseAsProxy() const;

    void Route(const std::string& key, TTestResponse response);
    void RoutePrefix(const std::string& prefix, TTestResponse response);
    // Handlers run on the connection's thread; they may be called concurrently.
    void RouteHandler(const std::string& key, THandler handler);
    void RoutePrefixHandler(const std::string& prefix, THandler handler);
    void ClearRoutes();

    // Keep-alive (off until set): a response without a fault that announces its length
    // leaves the connection open for the client's next request when the request allows it
    // (HTTP/1.1 without "Connection: close", or HTTP/1.0 with "Connection: Keep-Alive").
    // Off, every response says "Connection: close" and the connection ends.
    void SetKeepAlive(bool on) { KeepAlive_ = on; }
    // The proxy's answer to CONNECT comes this much later (a slow proxy, a far server): the
    // set-up of a new tunnel takes that long, a request on a kept one does not.
    void SetTunnelDelay(std::chrono::milliseconds delay) { TunnelDelayMs_ = int(delay.count()); }
    // The proxy refuses every CONNECT with this status (407: a login it does not take);
    // 0 tunnels again.
    void SetTunnelRefusal(int status) { TunnelRefusal_ = status; }
    // The connections accepted on the plain port (where clients and proxy users come in)
    // since the server started.
    size_t ConnectionsAccepted() const { return Accepted_; }

    std::vector<TTestRequest> Requests() const;
    // The CONNECT requests the proxy tunnelled, in order ("images.example.com:443").
    std::vector<TTestRequest> Tunnels() const;
    size_t RequestCount() const;
    void ClearRequests();
    // Waits until at least count requests have arrived; false on time-out.
    bool WaitForRequests(size_t count, std::chrono::milliseconds timeout) const;
    // Waits until at least count requests have arrived and the server is done with each.
    bool WaitUntilServed(size_t count, std::chrono::milliseconds timeout) const;

private:
    struct TRoute {
        std::string Key;
        bool Prefix = false;
        THandler Handler;
    };
    struct TConnection {
        std::thread Thread;
        int Fd = -1;
        bool Tls = false; // accepted on the TLS port
        bool Finished = false;
    };

    void AddRoute(const std::string& key, bool prefix, THandler handler);
    THandler FindHandler(const TTestRequest& request) const;
    static int Listen(int& port);
    void AcceptLoop(int listenFd, bool tls);
    void ReapFinished();
    void Serve(TConnection* connection);
    SSL_CTX* TlsContext() const;
    // Answers one request; true when the connection stays open for the next one.
    bool Answer(TTestStream& stream, TTestRequest request);
    // Answers CONNECT and carries the client's bytes to the TLS port and back.
    void Tunnel(TTestStream& stream, TTestRequest request, const std::string& pending);
    bool ReadHead(TTestStream& stream, std::string& head) const;
    size_t Record(const TTestRequest& request);
    // Sends the response; true when the connection stays open for the next request.
    bool SendResponse(TTestStream& stream, size_t index, const TTestResponse& response,
                      bool keepOpen);
    void NoteProgress(size_t index, uint64_t bytes, bool closedEarly);
    // Waits up to ms (forever when below 0); true when the client closed or the server stops.
    bool PeerClosedWithin(int fd, int ms) const;

    int ListenFd_ = -1;
    int TlsListenFd_ = -1;
    int WakeFds_[2] = {-1, -1};
    int Port_ = 0;
    int TlsPort_ = 0;
    std::atomic<TTestCa*> Issuer_{nullptr};
    std::atomic<bool> Stopping_{false};
    std::atomic<bool> KeepAlive_{false};
    std::atomic<size_t> Accepted_{0};
    std::atomic<int> TunnelDelayMs_{0};
    std::atomic<int> TunnelRefusal_{0};
    std::thread AcceptThread_;
    std::thread TlsAcceptThread_;

    mutable std::mutex Mutex_;
    mutable std::condition_variable Changed_;
    std::vector<TRoute> Routes_;
    std::vector<TTestRequest> Requests_; // never shrinks: serving threads keep indexes
    std::vector<TTestRequest> Tunnels_;
    size_t FirstVisible_ = 0; // ClearRequests hides what came before
    std::list<std::unique_ptr<TConnection>> Connections_;
};

// An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT") for a Unix time.
std::string HttpDate(long long unixSeconds);
