#pragma once
// An HTTP client: the settings of one GET (URL, request headers, read time-out, proxy,
// receive buffer, a bound on the body) and the GET itself. Every Get makes its own curl
// handle, so no connection is shared between requests, unless the client keeps its
// connection (SetKeepConnection); no cookie is ever kept; redirects are never followed;
// only http and https addresses are fetched.
//
// Errors of Get, by kind (core/Errors.h):
//   EProxyError       the proxy cannot be reached, refused its login or refused the
//                     tunnel (a kind of EConnectionError; its text names the proxy)
//   EConnectionError  the server or proxy cannot be reached, the address is not
//                     http/https (nothing is read then), or an https server's certificate
//                     is refused or the extra CA file cannot be read
//   ESocketError      the connection broke during the transfer (reset, body cut short)
//   EReadTimeout      nothing arrived within the read time-out
//   EHttpError        a status of 300 or more, redirects included; the body is not kept
//   EAbortError       the progress callback or the stop flag stopped the transfer, or the
//                     body grew beyond MaxBodyBytes
#include "core/DateTime.h"
#include "web/CurlHandle.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class THttpClient {
public:
    // Called on the transfer's thread each time body bytes have arrived, after they were
    // written: the running count of body bytes and the bytes just received. Return false
    // to stop the transfer (the connection is closed and Get throws EAbortError).
    using TProgress = std::function<bool(uint64_t bodyBytesSoFar, const char* data, size_t length)>;
    // Receives the body as it arrives, chunk by chunk.
    using TBodySink = std::function<void(const char* data, size_t length)>;

    THttpClient(std::string url, int readTimeoutMs);
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    const std::string& Url() const { return Url_; }

    // Sets a request header, replacing one of the same name (names compare without case).
    void SetHeader(const std::string& name, const std::string& value);
    // The value of a request header; empty when it is not set.
    std::string Header(const std::string& name) const;
    const std::vector<THttpHeader>& Headers() const { return Headers_; }

    // Milliseconds without any data, once connected, after which the transfer fails; 0 or
    // less: none. Connecting itself has only the system's own time-out. libcurl reports a silent
    // transfer about once a second, so a time-out ends up to a second late.
    int ReadTimeoutMs() const { return ReadTimeoutMs_; }
    void SetReadTimeoutMs(int ms) { ReadTimeoutMs_ = ms; }

    const TProxySettings& Proxy() const { return Proxy_; }
    // A proxy makes the client speak HTTP/1.0; without one it speaks HTTP/1.1.
    void SetProxy(TProxySettings proxy) { Proxy_ = std::move(proxy); }

    long ReceiveBufferSize() const { return ReceiveBufferSize_; }
    // Bytes of libcurl's receive buffer; 0 keeps libcurl's default.
    void SetReceiveBufferSize(long bytes) { ReceiveBufferSize_ = bytes; }

    uint64_t MaxBodyBytes() const { return MaxBodyBytes_; }
    void SetMaxBodyBytes(uint64_t bytes) { MaxBodyBytes_ = bytes; }

    void SetProgress(TProgress progress) { Progress_ = std::move(progress); }
    // A flag that stops the transfer once it becomes true (Get throws EAbortError), also
    // while no byte arrives: libcurl asks about it at least once a second. nullptr: none.
    void SetStopFlag(const std::atomic<bool>* flag) { StopFlag_ = flag; }
    // Called on the transfer's thread just before the request goes out on a connection
    // that is ready (after the proxy's tunnel and TLS): when the server sees it.
    void SetOnRequestSent(std::function<void()> sent) { OnRequestSent_ = std::move(sent); }

    // A file of PEM certificates trusted for https besides the system's own; empty: the
    // system's only. http requests never read it.
    const std::string& ExtraCaFile() const { return ExtraCaFile_; }
    void SetExtraCaFile(std::string path) { ExtraCaFile_ = std::move(path); }

    // On: Get runs on a curl handle this thread keeps for such clients, so the connection
    // of an earlier request stays open for the next one to the same host (through the same
    // proxy). libcurl reuses a connection only when host, port, proxy and TLS settings all
    // match, and a connection whose body was not read to its end is closed, not kept. Each
    // request still sets every option afresh: it looks the same on the wire as without.
    // Off (the default): a handle and a connection of its own for every Get.
    bool KeepsConnection() const { return KeepConnection_; }
    void SetKeepConnection(bool keep) { KeepConnection_ = keep; }

    // A mark the progress callback's owner leaves on the client (the early colour-depth
    // check sets 1 when it rejects a picture); the client itself never changes it.
    int AbortMark() const { return AbortMark_; }
    void SetAbortMark(int mark) { AbortMark_ = mark; }

    // GETs the URL and appends the body to body as it arrives. After a failure body keeps
    // whatever part had arrived. Throws the errors listed above.
    void Get(std::string& body);
    // GETs the URL, handing the body to sink as it arrives.
    void Get(const TBodySink& sink);

    // The response's Last-Modified date as a local day number; 0 when the response had
    // none (or before a successful Get).
    TDateTime LastModified() const { return LastModified_; }
    // The status of the last response; 0 when none arrived.
    long Status() const { return Status_; }
    // The Content-Type of the last response, as sent; empty when it had none.
    const std::string& ContentType() const { return ContentType_; }
    // Seconds the last response asked the client to wait (its Retry-After header, in
    // seconds or as an HTTP date); 0 when it asked nothing.
    long RetryAfterSeconds() const { return RetryAfterSeconds_; }

private:
    struct TTransfer;
    static size_t OnWrite(char* data, size_t size, size_t count, void* user);
    static int OnRequestSent(void* user, char* ip, char* localIp, int port, int localPort);
    static int OnTransferInfo(void* user, curl_off_t downloadTotal, curl_off_t downloaded,
                              curl_off_t uploadTotal, curl_off_t uploaded);
    void Perform(TCurlHandle& handle, const TBodySink& sink);
    void Configure(TCurlHandle& handle, TCurlHeaderList& headers, TTransfer& transfer) const;
    void Finish(TCurlHandle& handle, CURLcode code, const TTransfer& transfer);
    // Throws EProxyError when the failure lies with the proxy; returns otherwise.
    void CheckProxyFailure(TCurlHandle& handle, CURLcode code) const;

    std::string Url_;
    std::vector<THttpHeader> Headers_;
    int ReadTimeoutMs_ = 0;
    TProxySettings Proxy_;
    long ReceiveBufferSize_ = 0;
    uint64_t MaxBodyBytes_ = UINT64_MAX;
    TProgress Progress_;
    const std::atomic<bool>* StopFlag_ = nullptr;
    std::string ExtraCaFile_;
    std::function<void()> OnRequestSent_;
    std::string ContentType_;
    int AbortMark_ = 0;
    bool KeepConnection_ = false;
    TDateTime LastModified_ = 0;
    long Status_ = 0;
    long RetryAfterSeconds_ = 0;
};

// True when url begins with "http://" or "https://" (in any case).
bool IsHttpUrl(const std::string& url);
// url with spaces and other control bytes %-escaped, as it is sent.
std::string WireUrl(const std::string& url);
