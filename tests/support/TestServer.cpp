/*
 * A loopback HTTP server for tests, with one plain and one TLS listener on ports the kernel
 * chooses. Each listener has an accept thread that gives every connection its own serving thread.
 * That thread reads request heads, records each request, picks a route's handler and sends its
 * response, playing any fault the response asks for. A CONNECT on the plain port becomes a tunnel
 * to the server's own TLS port. Routes, records and connections are shared under Mutex_, and
 * Changed_ wakes the Wait functions when a record is added or finished.
 */
#include "TestServer.h"

#include "TestCertificates.h"
#include "core/Globals.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// ReadHead gives up on a connection whose head grows beyond this without a blank line.
constexpr size_t MaxHeadBytes = 64 * 1024;
constexpr int PollSliceMs = 50; // how often waits look at the stop flag
// Piece size for bodies that are not sent slowly.
constexpr size_t SendChunkBytes = 64 * 1024;

// Codes not listed get the reason "Status"; 418, for example, gives the line "HTTP/1.1 418
// Status".
const char* ReasonOf(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Leading spaces and tabs are removed, and trailing ones along with a carriage return; an
// all-blank value gives "".
std::string Trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return "";
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// Splits "http://host/path?q" into host and path; false for an origin-form target.
bool SplitAbsoluteTarget(const std::string& target, std::string& host, std::string& path) {
    size_t scheme = target.find("://");
    if (target.empty() || target[0] == '/' || scheme == std::string::npos)
        return false;
    size_t slash = target.find('/', scheme + 3);
    // With no slash, npos as the length takes the rest of the string as the host.
    host = target.substr(scheme + 3, slash == std::string::npos ? slash : slash - scheme - 3);
    path = slash == std::string::npos ? "/" : target.substr(slash);
    return true;
}

TTestRequest ParseHead(const std::string& head) {
    TTestRequest request;
    size_t lineEnd = head.find("\r\n");
    request.RequestLine = head.substr(0, lineEnd);
    // Splitting at the first and last space leaves Method, Target and Version empty when the
    // request line has fewer than two spaces.
    size_t firstSpace = request.RequestLine.find(' ');
    size_t lastSpace = request.RequestLine.rfind(' ');
    if (firstSpace != std::string::npos && lastSpace > firstSpace) {
        request.Method = request.RequestLine.substr(0, firstSpace);
        request.Target = request.RequestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
        request.Version = request.RequestLine.substr(lastSpace + 1);
    }
    // Header lines start after the request line and end at the blank line. A line without a colon
    // is dropped, and repeated names are all kept in order.
    for (size_t pos = lineEnd + 2; pos < head.size();) {
        size_t end = head.find("\r\n", pos);
        if (end == std::string::npos || end == pos)
            break;
        std::string line = head.substr(pos, end - pos);
        size_t colon = line.find(':');
        if (colon != std::string::npos)
            request.Headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
        pos = end + 2;
    }
    // An origin-form target such as "/x" takes its host from the Host header.
    if (!SplitAbsoluteTarget(request.Target, request.Host, request.Path)) {
        request.Host = request.Header("Host");
        request.Path = request.Target.empty() ? "/" : request.Target;
    }
    return request;
}

// The bytes of a generated body from offset on: the response's Body, then a repeating
// pattern of letters.
void FillGenerated(std::string& chunk, const std::string& prefix, uint64_t offset, size_t length) {
    // Each byte depends only on its position in the body, so pieces of any size join into one
    // body. Example: prefix "ab", offset 1, length 4 gives "bcde".
    chunk.resize(length);
    for (size_t i = 0; i < length; ++i) {
        uint64_t at = offset + i;
        chunk[i] = at < prefix.size() ? prefix[at] : static_cast<char>('a' + at % 26);
    }
}

// Whether the client asked to keep the connection open after this request.
bool WantsKeepAlive(const TTestRequest& request) {
    // HTTP/1.1 keeps the connection unless told "close"; any other version closes unless told
    // "keep-alive", ignoring case. A missing header reads as "".
    std::string connection = request.Header("Connection");
    if (request.Version == "HTTP/1.1")
        return strcasecmp(connection.c_str(), "close") != 0;
    return strcasecmp(connection.c_str(), "keep-alive") == 0;
}
} // namespace

// Formats as in HTTP headers, in UTC; 0 gives "Thu, 01 Jan 1970 00:00:00 GMT". gmtime_r avoids the
// shared buffer of gmtime, since serving threads call this at once.
std::string HttpDate(long long unixSeconds) {
    static const char* Days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t time = static_cast<time_t>(unixSeconds);
    tm parts{};
    gmtime_r(&time, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", Days[parts.tm_wday],
                  parts.tm_mday, Months[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour,
                  parts.tm_min, parts.tm_sec);
    return text;
}

// ---- Responses ----

TTestResponse TTestResponse::Ok(std::string body, std::string contentType) {
    TTestResponse response;
    response.Body = std::move(body);
    response.Headers.emplace_back("Content-Type", std::move(contentType));
    return response;
}

// No Content-Type header is added, unlike Ok.
TTestResponse TTestResponse::Error(int status) {
    TTestResponse response;
    response.Status = status;
    response.Body = "<html>error " + std::to_string(status) + "</html>";
    return response;
}

TTestResponse TTestResponse::Redirect(std::string location, int status) {
    TTestResponse response;
    response.Status = status;
    response.Headers.emplace_back("Location", std::move(location));
    response.Body = "<html>moved</html>";
    return response;
}

namespace {
// A page whose body breaks off after some bytes, in the given way.
TTestResponse BreakingOff(std::string body, TFault fault, uint64_t bytesBefore) {
    TTestResponse response = TTestResponse::Ok(std::move(body));
    response.Fault = fault;
    response.FaultAfterBytes = bytesBefore;
    return response;
}
} // namespace

// Sends the first bytesBeforeReset bytes of the body and then closes with a reset (see
// SendResponse).
TTestResponse TTestResponse::ResetAfter(std::string body, uint64_t bytesBeforeReset) {
    return BreakingOff(std::move(body), TFault::Reset, bytesBeforeReset);
}

TTestResponse TTestResponse::Stalled(std::string body, uint64_t bytesBeforeStall) {
    return BreakingOff(std::move(body), TFault::Stall, bytesBeforeStall);
}

// The announced length is the body's size plus missingBytes, so the client sees the body end short
// when the connection closes.
TTestResponse TTestResponse::Truncated(std::string body, uint64_t missingBytes) {
    TTestResponse response = Ok(std::move(body));
    response.Fault = TFault::Truncate;
    response.TruncateMissingBytes = missingBytes;
    return response;
}

TTestResponse TTestResponse::Slow(std::string body, size_t chunkBytes, int pauseMs) {
    TTestResponse response = Ok(std::move(body), "application/octet-stream");
    response.Fault = TFault::SlowBody;
    // A size of 0 becomes 1, so the send loop always moves forward.
    response.ChunkBytes = chunkBytes > 0 ? chunkBytes : 1;
    response.PauseMs = pauseMs;
    return response;
}

// The body is made while sending and never stored; with Body empty it is all letters.
TTestResponse TTestResponse::Huge(uint64_t bytes, bool sendContentLength) {
    TTestResponse response = Ok("", "application/octet-stream");
    response.GeneratedBodyBytes = bytes;
    response.SendContentLength = sendContentLength;
    return response;
}

// Names match ignoring case and the first match wins. An absent header and an empty one both give
// "", which HasHeader tells apart.
std::string TTestRequest::Header(const std::string& name) const {
    for (const auto& [key, value] : Headers) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    }
    return "";
}

bool TTestRequest::HasHeader(const std::string& name) const {
    for (const auto& header : Headers) {
        if (strcasecmp(header.first.c_str(), name.c_str()) == 0)
            return true;
    }
    return false;
}

// ---- Server life ----

TTestServer::TTestServer() {
    // The program runs curl_global_init in main; tests that talk HTTP all make a server
    // first, on the test's own thread, before any worker starts.
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_ALL); });
    // The destructor writes one byte to this pipe and nothing reads it, so it stays readable and
    // wakes both accept loops' poll.
    if (pipe2(WakeFds_, O_CLOEXEC) != 0)
        throw std::runtime_error("test server: no pipe");
    // Listen fills Port_ and TlsPort_ with the ports it got.
    ListenFd_ = Listen(Port_);
    TlsListenFd_ = Listen(TlsPort_);
    AcceptThread_ = std::thread(&TTestServer::AcceptLoop, this, ListenFd_, false);
    TlsAcceptThread_ = std::thread(&TTestServer::AcceptLoop, this, TlsListenFd_, true);
}

// A listening socket on a free loopback port.
int TTestServer::Listen(int& port) {
    // Port 0 lets the kernel choose; up to 64 connections can wait in the backlog.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("test server: no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0; // a free port
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 64) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // errno is saved before close, which may change it.
        std::string error = std::strerror(errno);
        close(fd);
        throw std::runtime_error("test server: " + error);
    }
    port = ntohs(address.sin_port);
    return fd;
}

TTestServer::~TTestServer() {
    // The order below matters. The accept threads are joined first, so no connection is added
    // afterwards. The serving threads are joined only after the lock is released, because each
    // Serve takes Mutex_ as its last step.
    Stopping_ = true;
    (void)!write(WakeFds_[1], "x", 1);
    AcceptThread_.join();
    TlsAcceptThread_.join();
    std::list<std::unique_ptr<TConnection>> connections;
    {
        std::lock_guard lock(Mutex_);
        // Cutting the sockets ends any blocked read or write of the serving threads.
        for (auto& connection : Connections_) {
            if (connection->Fd >= 0)
                shutdown(connection->Fd, SHUT_RDWR);
        }
        // The list is taken out under the lock so the joins can run without it.
        connections.swap(Connections_);
    }
    // Wakes any thread in a Wait function so it checks its condition again.
    Changed_.notify_all();
    for (auto& connection : connections)
        connection->Thread.join();
    // The descriptors close only after every thread that could use them has ended.
    close(ListenFd_);
    close(TlsListenFd_);
    close(WakeFds_[0]);
    close(WakeFds_[1]);
}

std::string TTestServer::HostPort() const {
    return "127.0.0.1:" + std::to_string(Port_);
}

std::string TTestServer::Url(const std::string& path) const {
    return "http://" + HostPort() + path;
}

std::string TTestServer::TlsUrl(const std::string& path) const {
    return "https://localhost:" + std::to_string(TlsPort_) + path;
}

void UseProxyAt(int port) {
    IniOptions.Use = true;
    IniOptions.Host = "127.0.0.1";
    IniOptions.Port = port;
    IniOptions.User = "";
    IniOptions.Password = "";
}

void TTestServer::UseAsProxy() const {
    UseProxyAt(Port_);
}

void TTestServer::AcceptLoop(int listenFd, bool tls) {
    pollfd fds[2] = {{listenFd, POLLIN, 0}, {WakeFds_[0], POLLIN, 0}};
    while (!Stopping_) {
        // Ended connections are reaped at least every 200 ms, the poll timeout.
        ReapFinished();
        // A timeout, a poll error or a wake byte alone loops back to the Stopping_ check.
        if (poll(fds, 2, 200) <= 0 || !(fds[0].revents & POLLIN))
            continue;
        int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // A response's head and its body's last piece go out at once, as web servers send
        // them: on a kept connection the client's delayed acknowledgement would otherwise
        // hold each response's end back.
        int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::lock_guard lock(Mutex_);
        // Checked under the lock, so a connection accepted while the destructor starts is closed
        // and never gets a thread.
        if (Stopping_) {
            close(fd);
            break;
        }
        // Only plain connections are counted; TLS ones, tunneled ones included, are not.
        if (!tls)
            ++Accepted_;
        auto connection = std::make_unique<TConnection>();
        connection->Fd = fd;
        connection->Tls = tls;
        // The pointer stays valid while the serving thread runs: list nodes never move, and the
        // node leaves the list only to be joined.
        TConnection* raw = connection.get();
        Connections_.push_back(std::move(connection));
        raw->Thread = std::thread(&TTestServer::Serve, this, raw);
    }
}

// Joins the threads of connections that have ended, so a long test does not pile them up.
void TTestServer::ReapFinished() {
    std::list<std::unique_ptr<TConnection>> finished;
    {
        std::lock_guard lock(Mutex_);
        for (auto it = Connections_.begin(); it != Connections_.end();) {
            auto next = std::next(it);
            if ((*it)->Finished)
                finished.splice(finished.end(), Connections_, it);
            it = next;
        }
    }
    // Finished is set as Serve's last step under the lock, so these joins wait only for the
    // threads to return.
    for (auto& connection : finished)
        connection->Thread.join();
}

// ---- Routes and records ----

void TTestServer::AddRoute(const std::string& key, bool prefix, THandler handler) {
    std::lock_guard lock(Mutex_);
    for (TRoute& route : Routes_) {
        // The same key with the same prefix flag replaces the handler; an exact route and a prefix
        // route with one key live side by side.
        if (route.Key == key && route.Prefix == prefix) {
            route.Handler = std::move(handler);
            return;
        }
    }
    Routes_.push_back({key, prefix, std::move(handler)});
}

void TTestServer::Route(const std::string& key, TTestResponse response) {
    // The response is captured by value, so each request gets its own copy.
    AddRoute(key, false, [response](const TTestRequest&) { return response; });
}

void TTestServer::RoutePrefix(const std::string& prefix, TTestResponse response) {
    AddRoute(prefix, true, [response](const TTestRequest&) { return response; });
}

void TTestServer::RouteHandler(const std::string& key, THandler handler) {
    AddRoute(key, false, std::move(handler));
}

void TTestServer::RoutePrefixHandler(const std::string& prefix, THandler handler) {
    AddRoute(prefix, true, std::move(handler));
}

void TTestServer::ClearRoutes() {
    std::lock_guard lock(Mutex_);
    Routes_.clear();
}

TTestServer::THandler TTestServer::FindHandler(const TTestRequest& request) const {
    std::string withHost = request.Host + request.Path;
    const TRoute* best = nullptr;
    std::lock_guard lock(Mutex_);
    for (const TRoute& route : Routes_) {
        // A key starting with "/" is matched against the path only; any other key against host
        // plus path, so "example.com/a" matches Host example.com and path /a.
        const std::string& subject = route.Key.rfind('/', 0) == 0 ? request.Path : withHost;
        bool matches = route.Prefix ? subject.rfind(route.Key, 0) == 0 : subject == route.Key;
        if (!matches)
            continue;
        // Exact beats prefix; among prefixes the longest wins.
        if (!best || (best->Prefix && !route.Prefix) ||
            (best->Prefix == route.Prefix && route.Key.size() > best->Key.size()))
            best = &route;
    }
    // The handler is returned as a copy, so Answer calls it after the lock is released and a
    // handler may add routes.
    if (best)
        return best->Handler;
    // A request no route matches gets 404.
    return [](const TTestRequest&) { return TTestResponse::Error(404); };
}

size_t TTestServer::Record(const TTestRequest& request) {
    std::lock_guard lock(Mutex_);
    Requests_.push_back(request);
    Changed_.notify_all();
    // Records are only ever appended (ClearRequests moves FirstVisible_ instead of erasing), so
    // this index stays valid for NoteProgress and Answer.
    return Requests_.size() - 1;
}

void TTestServer::NoteProgress(size_t index, uint64_t bytes, bool closedEarly) {
    std::lock_guard lock(Mutex_);
    Requests_[index].BodyBytesSent = bytes;
    Requests_[index].ClientClosedEarly = closedEarly;
}

std::vector<TTestRequest> TTestServer::Requests() const {
    std::lock_guard lock(Mutex_);
    // Only the records after the last ClearRequests are returned.
    return std::vector<TTestRequest>(Requests_.begin() + FirstVisible_, Requests_.end());
}

std::vector<TTestRequest> TTestServer::Tunnels() const {
    std::lock_guard lock(Mutex_);
    return Tunnels_;
}

size_t TTestServer::RequestCount() const {
    std::lock_guard lock(Mutex_);
    return Requests_.size() - FirstVisible_;
}

void TTestServer::ClearRequests() {
    std::lock_guard lock(Mutex_);
    // Earlier records are hidden rather than erased, because requests still being served write to
    // them by index. Tunnels are cleared outright.
    FirstVisible_ = Requests_.size();
    Tunnels_.clear();
}

bool TTestServer::WaitForRequests(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(Mutex_);
    // Counts requests that have arrived, whether or not their responses are finished.
    return Changed_.wait_for(lock, timeout,
                             [&] { return Requests_.size() - FirstVisible_ >= count; });
}

bool TTestServer::WaitUntilServed(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(Mutex_);
    // True only when enough visible requests exist and every visible one has its response
    // finished; Record and Answer both notify.
    return Changed_.wait_for(lock, timeout, [&] {
        if (Requests_.size() - FirstVisible_ < count)
            return false;
        for (size_t i = FirstVisible_; i < Requests_.size(); ++i) {
            if (!Requests_[i].Done)
                return false;
        }
        return true;
    });
}

// ---- One connection ----

void TTestServer::Serve(TConnection* connection) {
    // The descriptor is copied because connection->Fd is reset before it is closed.
    int fd = connection->Fd;
    {
        // The stream lives in this block, so it is destroyed before the descriptor is closed.
        TTestStream stream(fd);
        std::string head; // what was read of the next request
        // On the TLS port the handshake comes first; if it fails, the connection ends without a
        // request.
        bool open = !connection->Tls || stream.AcceptTls(TlsContext());
        // head keeps bytes read past the end of the last request, such as a pipelined next
        // request, for the next round.
        while (open && ReadHead(stream, head)) {
            // The end lies 4 bytes past the start of the blank line that ReadHead found.
            size_t headEnd = head.find("\r\n\r\n") + 4;
            TTestRequest request = ParseHead(head.substr(0, headEnd));
            head.erase(0, headEnd);
            request.Tls = stream.IsTls();
            request.ServerName = stream.ServerName();
            request.Arrived = std::chrono::steady_clock::now();
            // Only the plain port tunnels; a CONNECT over TLS is answered like any other request.
            if (request.Method == "CONNECT" && !stream.IsTls()) {
                Tunnel(stream, std::move(request), head);
                break;
            }
            open = Answer(stream, std::move(request));
        }
    }
    std::lock_guard lock(Mutex_);
    connection->Fd = -1; // before close, so the destructor never cuts a reused descriptor
    close(fd);
    connection->Finished = true;
}

SSL_CTX* TTestServer::TlsContext() const {
    TTestCa* issuer = Issuer_.load();
    // With no issuer set, the tests' shared CA supplies the context.
    return (issuer ? *issuer : TTestCa::Tests()).ServerContext();
}

bool TTestServer::Answer(TTestStream& stream, TTestRequest request) {
    // Recording before calling the handler lets WaitForRequests see the request while its response
    // is still pending.
    size_t index = Record(request);
    bool open = false;
    try {
        // Both the server's KeepAlive_ setting and the client's request must allow keeping the
        // connection.
        bool keepOpen = KeepAlive_ && WantsKeepAlive(request);
        open = SendResponse(stream, index, FindHandler(request)(request), keepOpen);
    } catch (const std::exception&) {
        // A throwing handler: the client sees the connection close.
    }
    std::lock_guard lock(Mutex_);
    // Done is set even when the handler threw, so WaitUntilServed still sees the request finished.
    Requests_[index].Done = true;
    Changed_.notify_all();
    return open;
}

void TTestServer::Tunnel(TTestStream& stream, TTestRequest request, const std::string& pending) {
    {
        std::lock_guard lock(Mutex_);
        // Tunnels go into Tunnels_, never into Requests_.
        Tunnels_.push_back(request);
    }
    if (TunnelDelayMs_ > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(TunnelDelayMs_.load()));
    // A nonzero TunnelRefusal_ answers with that status; 407, for example, gives "HTTP/1.1 407
    // Refused" and no body.
    if (int status = TunnelRefusal_) {
        const std::string refused =
            "HTTP/1.1 " + std::to_string(status) + " Refused\r\nContent-Length: 0\r\n\r\n";
        stream.SendAll(refused.data(), refused.size());
        return;
    }
    int upstream = -1;
    try {
        // The tunnel always leads to this server's own TLS port, whatever host the CONNECT named.
        upstream = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(TlsPort_));
        if (upstream < 0 ||
            connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("no tunnel");
        const std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
        // The bytes already read after the CONNECT head go into PumpBetween with the two
        // descriptors.
        if (stream.SendAll(established.data(), established.size()))
            PumpBetween(stream.Fd(), upstream, pending, Stopping_);
    } catch (const std::exception&) {
        // A socket that cannot be made or a connect that fails ends up here as 502.
        const std::string refused = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
        stream.SendAll(refused.data(), refused.size());
    }
    if (upstream >= 0)
        close(upstream);
}

bool TTestServer::ReadHead(TTestStream& stream, std::string& head) const {
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        // The size limit and the stop flag are checked before each wait; a wait of at most
        // PollSliceMs lets Stopping_ be noticed.
        if (head.size() > MaxHeadBytes || Stopping_)
            return false;
        if (!stream.WaitReadable(PollSliceMs))
            continue;
        ssize_t got = stream.Recv(buffer, sizeof buffer);
        // 0 or less means the client closed or the read failed, and the connection ends.
        if (got <= 0)
            return false;
        head.append(buffer, static_cast<size_t>(got));
    }
    return true;
}

// True when the client closed or the server is stopping, false when ms passed first; a negative ms
// waits with no deadline. Example: ms 120 polls in slices of 50, 50 and 20.
bool TTestServer::PeerClosedWithin(int fd, int ms) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!Stopping_) {
        int slice = PollSliceMs;
        if (ms >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
            if (left <= 0)
                return false;
            slice = static_cast<int>(std::min<long long>(left, PollSliceMs));
        }
        pollfd pfd{fd, POLLIN | POLLRDHUP, 0};
        if (poll(&pfd, 1, slice) > 0) {
            char byte;
            // POLLRDHUP reports a client that shut down its sending side. Otherwise one byte is
            // peeked without blocking, and 0 or less counts as closed.
            if ((pfd.revents & (POLLRDHUP | POLLHUP | POLLERR)) ||
                recv(fd, &byte, 1, MSG_DONTWAIT) <= 0)
                return true;
        }
    }
    return true;
}

bool TTestServer::SendResponse(TTestStream& stream, size_t index, const TTestResponse& response,
                               bool keepOpen) {
    int fd = stream.Fd();
    // Only a response that ends where its length says can leave the connection usable.
    keepOpen = keepOpen && response.Fault == TFault::None && response.SendContentLength;
    bool generated = response.GeneratedBodyBytes > 0;
    // A generated body's size comes from GeneratedBodyBytes; Body then is only its first bytes.
    uint64_t bodySize = generated ? response.GeneratedBodyBytes : response.Body.size();
    std::string head =
        "HTTP/1.1 " + std::to_string(response.Status) + " " + ReasonOf(response.Status) + "\r\n";
    if (response.SendContentLength) {
        uint64_t announced = bodySize;
        // Example: a 10-byte body with 5 missing bytes announces 15 and sends 10.
        if (response.Fault == TFault::Truncate)
            announced += response.TruncateMissingBytes;
        head += "Content-Length: " + std::to_string(announced) + "\r\n";
    }
    if (response.LastModifiedUnix)
        head += "Last-Modified: " + HttpDate(*response.LastModifiedUnix) + "\r\n";
    for (const auto& [name, value] : response.Headers)
        head += name + ": " + value + "\r\n";
    // The Connection header tells the client what will happen, after keepOpen has been narrowed
    // above.
    head += keepOpen ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    if (!stream.SendAll(head.data(), head.size())) {
        // A head that could not be sent is recorded as 0 body bytes with the client gone.
        NoteProgress(index, 0, true);
        return false;
    }

    // How much body goes out before the fault plays, and in what pieces.
    uint64_t limit = bodySize;
    // Example: a 1000-byte body with FaultAfterBytes 300 sends 300 bytes before the fault.
    if (response.Fault == TFault::Reset || response.Fault == TFault::Stall)
        limit = std::min(bodySize, response.FaultAfterBytes);
    size_t piece = response.Fault == TFault::SlowBody ? response.ChunkBytes : SendChunkBytes;

    uint64_t sent = 0;
    bool closedEarly = false;
    std::string chunk;
    while (sent < limit && !closedEarly) {
        size_t length = static_cast<size_t>(std::min<uint64_t>(piece, limit - sent));
        if (generated)
            FillGenerated(chunk, response.Body, sent, length);
        else
            chunk.assign(response.Body, static_cast<size_t>(sent), length);
        // A stop of the server counts as an early close, so the loop ends at once.
        if (!stream.SendAll(chunk.data(), chunk.size()) || Stopping_) {
            closedEarly = true;
            break;
        }
        sent += length;
        // Progress is written after each piece, so a test can watch the bytes go out.
        NoteProgress(index, sent, false);
        // The pause comes only between pieces, not after the last, and a client that leaves during
        // it ends the send.
        if (response.Fault == TFault::SlowBody && sent < limit)
            closedEarly = PeerClosedWithin(fd, response.PauseMs);
    }
    NoteProgress(index, sent, closedEarly);

    if (response.Fault == TFault::Stall) {
        // Holds the connection for StallMs or until the client leaves; then the connection closes.
        PeerClosedWithin(fd, response.StallMs);
    } else if (response.Fault == TFault::Reset) {
        PeerClosedWithin(fd, 50); // let the client read what was sent
        linger hard{1, 0};        // close with RST instead of FIN
        // The reset happens when Serve closes the descriptor, which follows because a faulted
        // response never keeps the connection open.
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    return keepOpen && !closedEarly;
}
