#include "web/HttpClient.h"

#include "core/Errors.h"
#include "web/CaBundle.h"
#include "web/UrlHost.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <exception>
#include <memory>
#include <strings.h>

namespace {
bool SameName(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    return strncasecmp(text.c_str(), prefix, std::char_traits<char>::length(prefix)) == 0;
}

// Why a transfer was stopped from inside the write callback.
enum class TStop { None, Status, Oversize, Progress, Idle };

[[noreturn]] void ThrowStatus(long status) {
    throw EHttpError(static_cast<int>(status), "HTTP status " + std::to_string(status));
}

[[noreturn]] void ThrowOversize(uint64_t bound) {
    throw EAbortError("The response body is larger than " + std::to_string(bound) + " bytes");
}

// The words that begin the message of a failed https set-up; empty for other failures.
std::string TlsFailureText(CURLcode code, const std::string& url) {
    if (code == CURLE_PEER_FAILED_VERIFICATION)
        return "The certificate of " + UrlHostName(url) + " is not trusted: ";
    if (code == CURLE_SSL_CACERT_BADFILE)
        return "The trusted CA certificates cannot be used: ";
    return "";
}

// Turns a libcurl failure into the error kinds the callers tell apart.
[[noreturn]] void ThrowTransferError(CURLcode code, const std::string& text) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        throw EReadTimeout(text);
    case CURLE_PEER_FAILED_VERIFICATION: // a certificate refused: no retry will help
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        throw EConnectionError(text);
    case CURLE_ABORTED_BY_CALLBACK:
        throw EAbortError(text);
    default:
        throw ESocketError(text);
    }
}
// The curl handle a thread keeps for clients that keep their connections. A Get made
// while the kept handle is busy (from inside another transfer's callback) gets a handle
// of its own instead.
class TKeptHandle {
public:
    TKeptHandle() {
        if (Slot.Busy) {
            Own_ = std::make_unique<TCurlHandle>();
            Handle_ = Own_.get();
            return;
        }
        if (Slot.Handle)
            Slot.Handle->Reset();
        else
            Slot.Handle = std::make_unique<TCurlHandle>();
        Slot.Busy = true;
        Handle_ = Slot.Handle.get();
    }
    ~TKeptHandle() {
        if (!Own_)
            Slot.Busy = false;
    }
    TKeptHandle(const TKeptHandle&) = delete;
    TKeptHandle& operator=(const TKeptHandle&) = delete;

    TCurlHandle& Handle() { return *Handle_; }

private:
    struct TSlot {
        std::unique_ptr<TCurlHandle> Handle; // closed with its connections at thread end
        bool Busy = false;
    };
    static thread_local TSlot Slot;

    std::unique_ptr<TCurlHandle> Own_;
    TCurlHandle* Handle_ = nullptr;
};

thread_local TKeptHandle::TSlot TKeptHandle::Slot;
} // namespace

// The address as it goes on the wire. Addresses cut from pages and decoded twice often
// hold spaces, which libcurl refuses; they and other control bytes are sent %-escaped, as
// browsers do. Bytes above 127 libcurl escapes itself.
std::string WireUrl(const std::string& url) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string wire;
    wire.reserve(url.size());
    for (char ch : url) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c > ' ' && c != 0x7F) {
            wire += ch;
            continue;
        }
        wire += '%';
        wire += Hex[c >> 4];
        wire += Hex[c & 0x0F];
    }
    return wire;
}

bool IsHttpUrl(const std::string& url) {
    return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
}

struct THttpClient::TTransfer {
    const TBodySink* Sink = nullptr;
    const TProgress* Progress = nullptr;
    const std::atomic<bool>* StopFlag = nullptr;
    CURL* Handle = nullptr;
    uint64_t Received = 0;
    uint64_t MaxBody = UINT64_MAX;
    bool StatusChecked = false;
    long Status = 0;
    TStop Stop = TStop::None;
    // The read time-out: the transfer fails when no byte has moved for this long.
    std::chrono::milliseconds IdleLimit{0};
    curl_off_t LastBytes = -1;
    std::chrono::steady_clock::time_point LastActivity = std::chrono::steady_clock::now();
    std::exception_ptr Error; // an error thrown by the sink or the progress callback
    const std::function<void()>* Sent = nullptr; // the request goes out
    // The CAs trusted for https, kept alive while libcurl reads them in place.
    std::shared_ptr<const std::string> CaBundle;

    bool StopAsked() const { return StopFlag && StopFlag->load(); }
};

THttpClient::THttpClient(std::string url, int readTimeoutMs)
    : Url_(std::move(url)), ReadTimeoutMs_(readTimeoutMs) {}

void THttpClient::SetHeader(const std::string& name, const std::string& value) {
    for (THttpHeader& header : Headers_) {
        if (SameName(header.Name, name)) {
            header.Value = value;
            return;
        }
    }
    Headers_.push_back({name, value});
}

std::string THttpClient::Header(const std::string& name) const {
    for (const THttpHeader& header : Headers_) {
        if (SameName(header.Name, name))
            return header.Value;
    }
    return "";
}

void THttpClient::Get(std::string& body) {
    TBodySink sink = [&body](const char* data, size_t length) { body.append(data, length); };
    Get(sink);
}

void THttpClient::Get(const TBodySink& sink) {
    ContentType_.clear();
    LastModified_ = 0;
    Status_ = 0;
    RetryAfterSeconds_ = 0;
    // A result page can hand us any address: never let it make us read a file or another
    // scheme, through a proxy or not.
    if (!IsHttpUrl(Url_))
        throw EConnectionError("Not an http or https address: " + Url_);
    if (KeepConnection_) {
        TKeptHandle kept;
        Perform(kept.Handle(), sink);
    } else {
        TCurlHandle handle;
        Perform(handle, sink);
    }
}

void THttpClient::Perform(TCurlHandle& handle, const TBodySink& sink) {
    TCurlHeaderList headers;
    TTransfer transfer;
    transfer.Sink = &sink;
    transfer.Progress = Progress_ ? &Progress_ : nullptr;
    transfer.StopFlag = StopFlag_;
    transfer.Handle = handle.Get();
    transfer.MaxBody = MaxBodyBytes_;
    transfer.Sent = OnRequestSent_ ? &OnRequestSent_ : nullptr;
    Configure(handle, headers, transfer);
    CURLcode code = curl_easy_perform(handle.Get());
    Finish(handle, code, transfer);
}

void THttpClient::Configure(TCurlHandle& handle, TCurlHeaderList& headers,
                            TTransfer& transfer) const {
    handle.Set(CURLOPT_URL, WireUrl(Url_).c_str()); // libcurl copies option texts
    handle.Set(CURLOPT_NOSIGNAL, 1L);
    handle.Set(CURLOPT_PROTOCOLS_STR, "http,https");
    handle.Set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    handle.Set(CURLOPT_FOLLOWLOCATION, 0L);
    // Only the options decide the proxy: an empty proxy and an empty no-proxy list keep
    // libcurl from reading http_proxy, ALL_PROXY and NO_PROXY from the environment.
    handle.Set(CURLOPT_NOPROXY, "");
    if (Proxy_.Enabled()) {
        std::string proxy = "http://" + Proxy_.Host + ":" + std::to_string(Proxy_.Port);
        handle.Set(CURLOPT_PROXY, proxy.c_str()); // libcurl copies option texts
        handle.Set(CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        handle.Set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
        if (!Proxy_.User.empty()) {
            handle.Set(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
            handle.Set(CURLOPT_PROXYUSERNAME, Proxy_.User.c_str());
            handle.Set(CURLOPT_PROXYPASSWORD, Proxy_.Password.c_str());
        }
    } else {
        handle.Set(CURLOPT_PROXY, "");
        handle.Set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    }
    if (!ExtraCaFile_.empty() && StartsWithNoCase(Url_, "https://")) {
        transfer.CaBundle = TCaBundle::WithExtraFile(ExtraCaFile_);
        // Copied: a kept handle's connection remembers the settings it was verified with,
        // after this transfer and its bundle are gone.
        curl_blob blob{const_cast<char*>(transfer.CaBundle->data()), transfer.CaBundle->size(),
                       CURL_BLOB_COPY};
        handle.Set(CURLOPT_CAINFO_BLOB, &blob);
    }
    for (const THttpHeader& header : Headers_)
        headers.Append(header);
    if (Header("Accept").empty())
        headers.Append(std::string("Accept:")); // no Accept of libcurl's own
    handle.Set(CURLOPT_HTTPHEADER, headers.Get());
    if (ReadTimeoutMs_ > 0 || StopFlag_) {
        // libcurl's own low-speed check averages over several seconds, so a stall after a
        // few bytes would last far longer than the time-out: watch the silence ourselves.
        // The same callback sees a stop asked for while nothing arrives.
        transfer.IdleLimit = std::chrono::milliseconds(std::max(ReadTimeoutMs_, 0));
        handle.Set(CURLOPT_XFERINFOFUNCTION, &THttpClient::OnTransferInfo);
        handle.Set(CURLOPT_XFERINFODATA, &transfer);
        handle.Set(CURLOPT_NOPROGRESS, 0L);
    }
    if (ReceiveBufferSize_ > 0)
        handle.Set(CURLOPT_BUFFERSIZE, ReceiveBufferSize_);
    if (MaxBodyBytes_ < UINT64_MAX) // fails at once when Content-Length is already too large
        handle.Set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaxBodyBytes_));
    handle.Set(CURLOPT_FILETIME, 1L);
    if (transfer.Sent) {
        handle.Set(CURLOPT_PREREQFUNCTION, &THttpClient::OnRequestSent);
        handle.Set(CURLOPT_PREREQDATA, &transfer);
    }
    handle.Set(CURLOPT_WRITEFUNCTION, &THttpClient::OnWrite);
    handle.Set(CURLOPT_WRITEDATA, &transfer);
}

size_t THttpClient::OnWrite(char* data, size_t size, size_t count, void* user) {
    TTransfer& transfer = *static_cast<TTransfer*>(user);
    size_t length = size * count;
    try {
        if (!transfer.StatusChecked) {
            // An error status or a redirect: its body is of no use, do not read it.
            transfer.StatusChecked = true;
            curl_easy_getinfo(transfer.Handle, CURLINFO_RESPONSE_CODE, &transfer.Status);
            if (transfer.Status >= 300) {
                transfer.Stop = TStop::Status;
                return 0;
            }
        }
        if (length > transfer.MaxBody - transfer.Received) {
            transfer.Stop = TStop::Oversize;
            return 0;
        }
        (*transfer.Sink)(data, length);
        transfer.Received += length;
        if ((transfer.Progress && !(*transfer.Progress)(transfer.Received, data, length)) ||
            transfer.StopAsked()) {
            transfer.Stop = TStop::Progress;
            return 0;
        }
        return length;
    } catch (...) {
        transfer.Error = std::current_exception();
        return 0;
    }
}

int THttpClient::OnRequestSent(void* user, char*, char*, int, int) {
    TTransfer& transfer = *static_cast<TTransfer*>(user);
    try {
        (*transfer.Sent)();
    } catch (...) {
        transfer.Error = std::current_exception();
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

int THttpClient::OnTransferInfo(void* user, curl_off_t, curl_off_t downloaded, curl_off_t,
                                curl_off_t uploaded) {
    TTransfer& transfer = *static_cast<TTransfer*>(user);
    if (transfer.StopAsked()) {
        transfer.Stop = TStop::Progress;
        return 1;
    }
    auto now = std::chrono::steady_clock::now();
    // Connecting has no time-out of ours (the system's default applies); the read time-out
    // counts from the connection on, and every header or body byte restarts it. A reused
    // connection has no connect time: its request going out marks it as connected.
    curl_off_t connectTime = 0;
    curl_off_t requestTime = 0;
    long headerBytes = 0;
    curl_easy_getinfo(transfer.Handle, CURLINFO_CONNECT_TIME_T, &connectTime);
    curl_easy_getinfo(transfer.Handle, CURLINFO_PRETRANSFER_TIME_T, &requestTime);
    curl_easy_getinfo(transfer.Handle, CURLINFO_HEADER_SIZE, &headerBytes);
    curl_off_t moved = downloaded + uploaded + headerBytes;
    bool connected = connectTime > 0 || requestTime > 0;
    if (!connected || moved != transfer.LastBytes) {
        transfer.LastBytes = moved;
        transfer.LastActivity = now;
        return 0;
    }
    if (transfer.IdleLimit.count() <= 0 || now - transfer.LastActivity < transfer.IdleLimit)
        return 0;
    transfer.Stop = TStop::Idle;
    return 1;
}

void THttpClient::Finish(TCurlHandle& handle, CURLcode code, const TTransfer& transfer) {
    curl_easy_getinfo(handle.Get(), CURLINFO_RESPONSE_CODE, &Status_);
    curl_off_t retryAfter = 0;
    if (curl_easy_getinfo(handle.Get(), CURLINFO_RETRY_AFTER, &retryAfter) == CURLE_OK &&
        retryAfter > 0)
        RetryAfterSeconds_ = static_cast<long>(std::min<curl_off_t>(retryAfter, LONG_MAX));
    const char* contentType = nullptr;
    if (curl_easy_getinfo(handle.Get(), CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK &&
        contentType)
        ContentType_ = contentType;
    if (transfer.Error)
        std::rethrow_exception(transfer.Error);
    CheckProxyFailure(handle, code);
    switch (transfer.Stop) {
    case TStop::Status:
        ThrowStatus(transfer.Status);
    case TStop::Oversize:
        ThrowOversize(MaxBodyBytes_);
    case TStop::Progress:
        throw EAbortError("The transfer of " + Url_ + " was stopped");
    case TStop::Idle:
        throw EReadTimeout("No data from " + Url_ + " within " + std::to_string(ReadTimeoutMs_) +
                           " ms");
    case TStop::None:
        break;
    }
    if (code == CURLE_FILESIZE_EXCEEDED)
        ThrowOversize(MaxBodyBytes_);
    if (code != CURLE_OK)
        ThrowTransferError(code,
                           TlsFailureText(code, Url_) + handle.ErrorText(code) + " (" + Url_ + ")");
    if (Status_ >= 300)
        ThrowStatus(Status_);
    curl_off_t fileTime = -1;
    if (curl_easy_getinfo(handle.Get(), CURLINFO_FILETIME_T, &fileTime) == CURLE_OK &&
        fileTime >= 0)
        LastModified_ = DateTimeFromUnix(fileTime);
}

void THttpClient::CheckProxyFailure(TCurlHandle& handle, CURLcode code) const {
    if (!Proxy_.Enabled())
        return;
    // Through a proxy every connection goes to the proxy: when none can be made, the proxy
    // is what failed, not the engine's server.
    const std::string proxy = "the proxy " + Proxy_.Host + ":" + std::to_string(Proxy_.Port);
    if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_PROXY)
        throw EProxyError("could not connect to " + proxy);
    long tunnelStatus = 0;
    curl_easy_getinfo(handle.Get(), CURLINFO_HTTP_CONNECTCODE, &tunnelStatus);
    // A plain http request gets the proxy's 407 as its own answer.
    long loginStatus = tunnelStatus ? tunnelStatus : Status_;
    if (loginStatus == 407)
        throw EProxyError(Proxy_.User.empty() ? proxy + " asks for a login"
                                              : proxy + " refused the login");
    if (tunnelStatus >= 300)
        throw EProxyError(proxy + " refused the tunnel to " + UrlHostName(Url_) + " (HTTP " +
                          std::to_string(tunnelStatus) + ")");
}
