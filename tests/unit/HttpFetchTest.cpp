/*
 * Exercises the page, picture and plain HTTP clients against a local TTestServer, which can also
 * act as proxy: the request line and headers sent, when the proxy options are used, how addresses
 * are escaped, and how statuses, broken transfers, other schemes and oversized bodies become
 * EKestraError classes. GetPage's retries and byte counting, Throttle's speed window,
 * Last-Modified and progress callbacks are covered too. The fixture clears the proxy options and
 * shortens the page timing before each test and puts both back after, because IniOptions and the
 * fetch timing are globals shared by every test. GetError turns a thrown error into its class name
 * so cases can be listed as tables.
 */
#include "web/HttpFetch.h"
#include "RecordingSink.h"
#include "TempDir.h"
#include "TestServer.h"
#include "core/Errors.h"
#include "core/Globals.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {
const char* const UserAgentForTests = "KestraTest/1.0";

// A loopback port on which nothing listens.
int DeadPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Binding to port 0 lets the kernel pick a free loopback port; getsockname reads it back and
    // close leaves nothing listening on it.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    // sin_port is held in network byte order, hence ntohs.
    return ntohs(address.sin_port);
}

// Clears every proxy option so clients go straight to the server; SetUp and TearDown both call it
// because IniOptions is global.
void NoProxy() {
    IniOptions.Use = false;
    IniOptions.Host = "";
    IniOptions.Port = 0;
    IniOptions.User = "";
    IniOptions.Password = "";
}

// Sets an environment variable for the life of the object.
class TEnvVar {
public:
    // The earlier value, if any, is kept so the destructor can put it back; with none, the
    // destructor unsets the name instead.
    TEnvVar(const char* name, const std::string& value) : Name_(name) {
        if (const char* old = std::getenv(name))
            Old_ = old;
        // The 1 makes setenv overwrite a value already set.
        setenv(name, value.c_str(), 1);
    }
    ~TEnvVar() {
        if (Old_)
            setenv(Name_, Old_->c_str(), 1);
        else
            unsetenv(Name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* Name_;
    std::optional<std::string> Old_;
};

// Runs a GET and returns the error it threw as its class name ("" when none).
std::string GetError(THttpClient& client, std::string& body) {
    // Only EKestraError is caught; any other exception leaves the test.
    try {
        client.Get(body);
    } catch (const EKestraError& error) {
        return error.ClassName();
    }
    return "";
}

class HttpFetch : public ::testing::Test {
protected:
    void SetUp() override {
        NoProxy();
        IniOptions.UserAgent = UserAgentForTests;
        IniOptions.SpeedLimit = 0;
        // A PicTimeout of 5 and a PicBufferSize of 16 are what the picture client test later
        // expects as 5000 ms and 16 * 1024 bytes.
        IniOptions.PicTimeout = 5;
        IniOptions.PicBufferSize = 16;
        // The arguments follow the TearDown call: page timeout and retry pause in milliseconds,
        // then attempt count; a 10 ms pause keeps retries fast.
        SetPageFetchTimingForTests(5000, 10, PageRetryCount);
    }
    void TearDown() override {
        NoProxy();
        IniOptions.SpeedLimit = 0;
        // Puts back the program's own timing, its seconds constants turned into milliseconds.
        SetPageFetchTimingForTests(PageTimeout * 1000, PageRetryInterval * 1000, PageRetryCount);
    }

    TTestServer Server;
    TRecordingSink Sink; // takes the speed messages
};
} // namespace

TEST_F(HttpFetch, RequestHeadersDirectAndThroughTheProxy) {
    // Direct requests use HTTP/1.1 and the origin path; through the proxy the line carries the
    // absolute address and HTTP/1.0, and Proxy-Authorization appears only when a user is set,
    // since a password alone adds none.
    struct Case {
        bool Proxy;
        const char *User, *Password;
        const char *Version, *ProxyAuthorization;
    } cases[] = {
        {false, "", "", "HTTP/1.1", ""},
        {true, "", "secret", "HTTP/1.0", ""},
        {true, "bob", "secret", "HTTP/1.0", "Basic Ym9iOnNlY3JldA=="},
    };
    Server.Route("images.example.com/find?q=a+b", TTestResponse::Ok("proxied"));
    Server.Route("/direct", TTestResponse::Ok("direct"));
    for (const Case& c : cases) {
        Server.ClearRequests();
        NoProxy();
        if (c.Proxy) {
            // The test server becomes the proxy, so the request for images.example.com reaches it
            // and is matched by the route that includes the host.
            Server.UseAsProxy();
            IniOptions.User = c.User;
            IniOptions.Password = c.Password;
        }
        std::string url = c.Proxy ? "http://images.example.com/find?q=a+b" : Server.Url("/direct");
        std::string host = c.Proxy ? "images.example.com" : Server.HostPort();
        EXPECT_EQ(GetPage(url), c.Proxy ? "proxied" : "direct");
        ASSERT_EQ(Server.RequestCount(), 1u);
        TTestRequest request = Server.Requests()[0];
        EXPECT_EQ(request.RequestLine,
                  "GET " + std::string(c.Proxy ? url : "/direct") + " " + c.Version);
        EXPECT_EQ(request.Header("Host"), host);
        EXPECT_EQ(request.Header("Referer"), "http://" + host);
        EXPECT_EQ(request.Header("Connection"), "Keep-Alive");
        EXPECT_EQ(request.Header("Accept"), AcceptText);
        EXPECT_EQ(request.Header("User-Agent"), UserAgentForTests);
        EXPECT_EQ(request.Header("Proxy-Authorization"), c.ProxyAuthorization);
        // An empty expected value must mean the header is absent, not sent empty.
        EXPECT_EQ(request.HasHeader("Proxy-Authorization"), *c.ProxyAuthorization != '\0');
    }
}

TEST_F(HttpFetch, ProxyOnlyWhenUseHostAndPortAreAllSet) {
    struct Case {
        bool Use;
        const char* Host;
        int Port;
        // Only the first case, with Use on, a non-empty Host and a non-zero Port, enables the
        // proxy.
        bool Enabled;
    } cases[] = {
        {true, "127.0.0.1", 8080, true},
        {true, "127.0.0.1", 0, false},
        {true, "", 8080, false},
        {false, "127.0.0.1", 8080, false},
    };
    for (const Case& c : cases) {
        IniOptions.Use = c.Use;
        IniOptions.Host = c.Host;
        IniOptions.Port = c.Port;
        auto client = CreatePageClient("http://h/x");
        EXPECT_EQ(client->Proxy().Enabled(), c.Enabled) << c.Host << ":" << c.Port;
    }
    // Use on with port 0: the request goes straight to the server as HTTP/1.1.
    IniOptions.Use = true;
    IniOptions.Host = "127.0.0.1";
    IniOptions.Port = 0;
    Server.Route("/plain", TTestResponse::Ok("plain"));
    EXPECT_EQ(GetPage(Server.Url("/plain")), "plain");
    ASSERT_EQ(Server.RequestCount(), 1u);
    EXPECT_EQ(Server.Requests()[0].RequestLine, "GET /plain HTTP/1.1");
}

TEST_F(HttpFetch, HostAndRefererFollowTheAddress) {
    struct Case {
        const char *Url, *Host;
    } cases[] = {
        {"http://www.a.com/x/y", "www.a.com"},
        {"http://www.a.com:8080/x", "www.a.com:8080"},
        {"http://www.a.com", ""},     // no "/" after the host
        {"http://www.a.com?q=1", ""}, // the same
        {"HTTP://www.a.com/x", ""},   // the prefix is compared as written
        {"ftp://www.a.com/x", ""},
        {"https://secure.a.com/x?u=http://other/", "secure.a.com"},
        {"https://user@secure.a.com:8443", "secure.a.com:8443"},
    };
    for (const Case& c : cases) {
        auto client = CreateHttpClient(c.Url, 1000);
        EXPECT_EQ(client->Header("Host"), c.Host) << c.Url;
        EXPECT_EQ(client->Header("Referer"), std::string("http://") + c.Host) << c.Url;
        EXPECT_EQ(client->Header("Connection"), "Keep-Alive");
        EXPECT_EQ(client->Header("Accept"), ""); // only web clients send Accept
    }
    auto picture = CreatePictureClient("http://p/x.jpg");
    // Picture clients take their timeout from PicTimeout (5 s from SetUp) and their buffer from
    // PicBufferSize in KB (16).
    EXPECT_EQ(picture->ReadTimeoutMs(), 5000);
    EXPECT_EQ(picture->ReceiveBufferSize(), 16 * 1024);
    EXPECT_EQ(picture->MaxBodyBytes(), MaxPictureBytes);
    EXPECT_TRUE(picture->KeepsConnection());
    EXPECT_TRUE(CreatePageClient("http://p/")->KeepsConnection());
    // Page clients read with the 5000 ms timeout SetUp passed to SetPageFetchTimingForTests.
    EXPECT_EQ(CreatePageClient("http://p/")->ReadTimeoutMs(), 5000);
    EXPECT_EQ(CreatePageClient("http://p/")->MaxBodyBytes(), MaxPageBytes);

    // An empty Host is sent empty, not left to libcurl.
    Server.UseAsProxy();
    // The route holds "/?q=1" because the address without a path reaches the server with "/"
    // before the query.
    Server.Route("images.example.com/?q=1", TTestResponse::Ok("x"));
    EXPECT_EQ(GetPage("http://images.example.com?q=1"), "x");
    ASSERT_EQ(Server.RequestCount(), 1u);
    EXPECT_TRUE(Server.Requests()[0].HasHeader("Host"));
    EXPECT_EQ(Server.Requests()[0].Header("Host"), "");
    EXPECT_EQ(Server.Requests()[0].Header("Referer"), "http://");
}

TEST_F(HttpFetch, AddressesWithSpacesAreSentEscaped) {
    Server.RoutePrefix("/", TTestResponse::Ok("found"));
    struct Case {
        const char *Path, *OnTheWire;
    } cases[] = {
        {"/my pic.jpg", "/my%20pic.jpg"},
        {"/tab\t.jpg?q=a b", "/tab%09.jpg?q=a%20b"},
        {"/caf\xC3\xA9.jpg", "/caf%c3%a9.jpg"},
        {"/plain%20already.jpg", "/plain%20already.jpg"},
    };
    for (const Case& c : cases) {
        Server.ClearRequests();
        EXPECT_EQ(GetPage(Server.Url(c.Path)), "found") << c.Path;
        ASSERT_EQ(Server.RequestCount(), 1u);
        EXPECT_EQ(Server.Requests()[0].Path, c.OnTheWire);
    }
}

TEST_F(HttpFetch, StatusOfThreeHundredOrMoreFailsAndRedirectsAreNotFollowed) {
    Server.UseAsProxy();
    Server.Route("h.example.com/target", TTestResponse::Ok("target"));
    for (int status : {301, 302, 304, 404, 500, 503}) {
        Server.ClearRequests();
        // Statuses below 400 answer with a redirect to /target and the others with an error page;
        // every one must fail.
        Server.Route("h.example.com/x",
                     status < 400 ? TTestResponse::Redirect("http://h.example.com/target", status)
                                  : TTestResponse::Error(status));
        auto client = CreatePageClient("http://h.example.com/x");
        std::string body;
        try {
            client->Get(body);
            ADD_FAILURE() << status << " did not fail";
        } catch (const EHttpError& error) {
            // EHttpError carries the status received, which shows the redirect was not followed.
            EXPECT_EQ(error.Status, status);
        }
        // Nothing of a failing answer's body reaches the caller.
        EXPECT_EQ(body, "") << status;
        EXPECT_EQ(client->Status(), status);
        // GetPage swallows the failure and returns empty text after all its attempts.
        EXPECT_EQ(GetPage("http://h.example.com/x"), "") << status;
        // Four requests: one Get and three attempts of GetPage; the target never.
        EXPECT_EQ(Server.RequestCount(), 1u + PageRetryCount) << status;
    }
}

TEST_F(HttpFetch, BrokenTransfersFailWithTheirKind) {
    std::string page(20000, 'p');
    struct Case {
        const char* Path;
        TTestResponse Response;
        const char* Error;
    } cases[] = {
        {"/reset", TTestResponse::ResetAfter(page, 5000), "ESocketError"},
        {"/truncated", TTestResponse::Truncated(page, 1000), "ESocketError"},
        {"/stall", TTestResponse::Stalled(page, 100), "EReadTimeout"},
        {"/stall-before-body", TTestResponse::Stalled(page, 0), "EReadTimeout"},
        {"/fine", TTestResponse::Ok(page), ""},
    };
    for (const Case& c : cases) {
        Server.Route(c.Path, c.Response);
        THttpClient client(Server.Url(c.Path), 500);
        std::string body;
        EXPECT_EQ(GetError(client, body), c.Error) << c.Path;
        // *c.Error is '\0' only for the empty class name, the case with no error.
        if (!*c.Error) {
            EXPECT_EQ(body, page);
        }
    }
    // DeadPort gives a loopback port with no listener, so the connection is refused and reported
    // as EConnectionError.
    THttpClient refused("http://127.0.0.1:" + std::to_string(DeadPort()) + "/", 1000);
    std::string body;
    EXPECT_EQ(GetError(refused, body), "EConnectionError");
}

TEST_F(HttpFetch, OnlyHttpAndHttpsAddressesAreFetched) {
    TTempDir dir;
    std::string secret = dir.File("secret.txt");
    ASSERT_TRUE(WriteWholeFile(secret, "secret contents"));
    // Each address is tried direct and through the proxy, so the scheme check cannot be left to
    // the proxy.
    for (bool proxy : {false, true}) {
        if (proxy)
            Server.UseAsProxy();
        // file, ftp, data and gopher addresses, one with no scheme, and the empty string must all
        // fail before any request is sent.
        for (std::string url :
             {"file://" + secret, std::string("ftp://h.example.com/f"),
              std::string("data:text/plain,secret"), std::string("gopher://h.example.com/"),
              std::string("h.example.com/page"), std::string("")}) {
            auto client = CreatePageClient(url);
            std::string body;
            EXPECT_EQ(GetError(*client, body), "EConnectionError") << url;
            EXPECT_EQ(body, "") << url;
            EXPECT_EQ(GetPage(url), "") << url;
        }
    }
    // None of the addresses produced a request, in either mode.
    EXPECT_EQ(Server.RequestCount(), 0u);
}

TEST_F(HttpFetch, EnvironmentProxyVariablesChangeNothing) {
    std::string dead = "http://127.0.0.1:" + std::to_string(DeadPort());
    // Each TEnvVar points a proxy variable at a dead port, or NO_PROXY at "*", until the test
    // ends; if the client honoured any of them the fetches below would fail or go direct.
    TEnvVar http("http_proxy", dead), all("ALL_PROXY", dead), allLower("all_proxy", dead),
        https("HTTPS_PROXY", dead), noProxy("NO_PROXY", "*"), noProxyLower("no_proxy", "*");
    Server.Route("/direct", TTestResponse::Ok("direct"));
    Server.Route("images.example.com/p", TTestResponse::Ok("proxied"));
    EXPECT_EQ(GetPage(Server.Url("/direct")), "direct");
    // NO_PROXY=* does not bypass the proxy of the options either.
    Server.UseAsProxy();
    EXPECT_EQ(GetPage("http://images.example.com/p"), "proxied");
    ASSERT_EQ(Server.RequestCount(), 2u);
    // The second request arrived in absolute form, so it went through the proxy of the options.
    EXPECT_EQ(Server.Requests()[1].Target, "http://images.example.com/p");
}

TEST_F(HttpFetch, BodiesBeyondTheBoundFailTheAttempt) {
    // The 256 KB bound is tried one byte over and exactly at, with the length announced and
    // without.
    constexpr uint64_t bound = 256 * 1024;
    for (bool announced : {true, false}) {
        Server.Route("/huge", TTestResponse::Huge(bound + 1, announced));
        THttpClient client(Server.Url("/huge"), 2000);
        client.SetMaxBodyBytes(bound);
        std::string body;
        // One byte over fails with EAbortError whether the length was announced or found while
        // reading, and the partial body never passes the bound.
        EXPECT_EQ(GetError(client, body), "EAbortError") << announced;
        EXPECT_LE(body.size(), bound);
        Server.Route("/fits", TTestResponse::Huge(bound, announced));
        THttpClient fits(Server.Url("/fits"), 2000);
        fits.SetMaxBodyBytes(bound);
        body.clear();
        EXPECT_EQ(GetError(fits, body), "");
        EXPECT_EQ(body.size(), bound);
    }
    // A result page beyond MaxPageBytes without a Content-Length: read up to the bound,
    // then dropped, and the server stops sending.
    SetPageFetchTimingForTests(5000, 10, 1);
    // Waits until the four /huge and /fits requests of the loop are fully served before clearing,
    // so none of them is counted below.
    ASSERT_TRUE(Server.WaitUntilServed(4, 10s));
    Server.ClearRequests();
    Server.Route("/endless", TTestResponse::Huge(MaxPageBytes * 4, false));
    EXPECT_EQ(GetPage(Server.Url("/endless")), "");
    ASSERT_TRUE(Server.WaitUntilServed(1, 10s));
    EXPECT_TRUE(Server.Requests()[0].ClientClosedEarly);
    // Fewer than twice MaxPageBytes were sent out of four times that, so the client closed soon
    // after the bound.
    EXPECT_LT(Server.Requests()[0].BodyBytesSent, MaxPageBytes * 2);
}

TEST_F(HttpFetch, GetPageAttemptsCountAndBytes) {
    std::atomic<int> calls{0};
    int failures = 1;
    Server.RouteHandler("/flaky", [&](const TTestRequest&) {
        // The first failures calls answer 500 and later ones "second"; failures is captured by
        // reference, so changing it below changes the handler.
        return ++calls <= failures ? TTestResponse::Error(500) : TTestResponse::Ok("second");
    });
    uint64_t before = BytesDownloaded();
    EXPECT_EQ(GetPage(Server.Url("/flaky")), "second");
    EXPECT_EQ(calls, 2);
    // "second" is 6 bytes; the 500 answer adds nothing.
    EXPECT_EQ(BytesDownloaded() - before, 6u);  // only the body that arrived
    EXPECT_EQ(Sink.Count(WM_DOWNLOADSPEED), 2); // Throttle before each attempt

    // Never answered well: three attempts in all, then empty text.
    calls = 0;
    failures = 100;
    before = BytesDownloaded();
    EXPECT_EQ(GetPage(Server.Url("/flaky")), "");
    EXPECT_EQ(calls, PageRetryCount);
    // Failed attempts add no bytes.
    EXPECT_EQ(BytesDownloaded(), before);

    // The attempt count of the override is honoured.
    calls = 0;
    SetPageFetchTimingForTests(5000, 10, 5);
    EXPECT_EQ(GetPage(Server.Url("/flaky")), "");
    EXPECT_EQ(calls, 5);
}

TEST_F(HttpFetch, ThrottleReportsTheWindowSpeed) {
    IniOptions.SpeedLimit = 0;
    // The first call of a run finds a window far in the past: about 0 KB/s, new window.
    SetSpeedWindowForTests(0, 0);
    Throttle();
    ASSERT_EQ(Sink.Count(WM_DOWNLOADSPEED), 1);
    EXPECT_EQ(Sink.Messages().back().LParam, 0);
    EXPECT_EQ(Sink.Messages().back().WParam, 0);
    // TDateTime counts days, so 1.0 / 86400 is one second.
    EXPECT_NEAR(SpeedWindowStart(), Now(), 1.0 / 86400);
    EXPECT_EQ(SpeedWindowBytes(), BytesDownloaded());

    // 100 KB in a 10-second window: 10 KB/s, no limit, no wait, the window stays.
    TDateTime start = Now() - 10.0 / 86400;
    SetSpeedWindowForTests(100 * 1024, start);
    Throttle();
    // 102400 bytes over 10 s is 10240 B/s, posted as 10, so LParam holds KB/s.
    EXPECT_EQ(Sink.Messages().back().LParam, 10);
    // A window this young is not renewed.
    EXPECT_EQ(SpeedWindowStart(), start);
}

TEST_F(HttpFetch, ThrottleWaitsWhileOverTheLimitAndIsReleased) {
    // 100 KB in a 10-second window is 10 KB/s, over a limit of 2: the caller waits.
    IniOptions.SpeedLimit = 2;
    // The same window as before: 10 KB/s against a limit of 2.
    SetSpeedWindowForTests(100 * 1024, Now() - 10.0 / 86400);
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        Throttle();
        returned = true;
    });
    // Waits up to 5 s for the message posted before the wait begins.
    ASSERT_TRUE(Sink.WaitFor(WM_DOWNLOADSPEED, 1, 5s));
    EXPECT_EQ(Sink.Messages()[0].LParam, 10); // posted before the wait
    std::this_thread::sleep_for(1200ms);      // a few checks go by
    EXPECT_FALSE(returned);
    // Counting goes on while it waits: the lock is not held while sleeping.
    AddBytesDownloaded(1);
    IniOptions.SpeedLimit = 0; // the user lifts the limit
    waiter.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(Sink.Count(WM_DOWNLOADSPEED), 1); // one message per call, none while waiting

    // A window older than 20 seconds starts over, which ends the wait by itself.
    IniOptions.SpeedLimit = 2;
    // 10 MB over 25 s is 10240 KB / 25, about 410 KB/s and far over the limit, yet the call
    // returns because the old window is dropped.
    SetSpeedWindowForTests(10 * 1024 * 1024, Now() - 25.0 / 86400);
    Throttle();
    EXPECT_NEAR(Sink.Messages().back().LParam, 10 * 1024 / 25.0, 1);
    EXPECT_EQ(SpeedWindowBytes(), BytesDownloaded());
    // The new window starts now, with the current byte total as its base.
    EXPECT_NEAR(SpeedWindowStart(), Now(), 2.0 / 86400);
}

TEST_F(HttpFetch, ConcurrentFetchesCountEveryByte) {
    Server.RoutePrefixHandler("/page/", [](const TTestRequest& request) {
        // Each page is 1000 bytes plus its path length, so a body mixed up between threads shows
        // as a wrong size.
        return TTestResponse::Ok(std::string(1000 + request.Path.size(), 'x'));
    });
    uint64_t before = BytesDownloaded();
    std::atomic<uint64_t> expected{0};
    std::atomic<int> wrongPages{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                // Paths run from /page/0 to /page/54 as t*10+i, six threads of five requests each,
                // no two alike.
                std::string path = "/page/" + std::to_string(t * 10 + i);
                std::string page = GetPage(Server.Url(path));
                wrongPages += page.size() != 1000 + path.size();
                expected += page.size();
                // Adding 1000 bytes one at a time from every thread checks that AddBytesDownloaded
                // loses no increment under contention.
                for (int k = 0; k < 1000; ++k)
                    AddBytesDownloaded(1);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrongPages, 0);
    // Thirty requests add their bodies plus 30 * 1000 bytes added by hand.
    EXPECT_EQ(BytesDownloaded() - before, expected + 30u * 1000);
}

TEST_F(HttpFetch, LastModifiedIsALocalDayNumber) {
    TTestResponse dated = TTestResponse::Ok("picture");
    dated.LastModifiedUnix = 1246838400; // 6 July 2009 00:00 UTC
    Server.Route("/dated", dated);
    Server.Route("/undated", TTestResponse::Ok("picture"));
    auto client = CreatePictureClient(Server.Url("/dated"));
    std::string body;
    client->Get(body);
    // LastModified equals DateTimeFromUnix of the time the server sent.
    EXPECT_EQ(client->LastModified(), DateTimeFromUnix(1246838400));
    auto undated = CreatePictureClient(Server.Url("/undated"));
    undated->Get(body);
    // Without the header LastModified is 0.0.
    EXPECT_EQ(undated->LastModified(), 0.0);
}

TEST_F(HttpFetch, ProgressSeesTheBodyAsItArrivesAndCanAbort) {
    std::string picture;
    // Numbers followed by commas make the text differ at each offset, so a chunk in the wrong
    // place fails the prefix comparison.
    for (int i = 0; picture.size() < 64 * 1024; ++i)
        picture += std::to_string(i) + ",";
    // Slow sends the body gradually, so several progress calls happen before it ends.
    Server.Route("/slow.jpg", TTestResponse::Slow(picture, 512, 20));
    auto client = CreatePictureClient(Server.Url("/slow.jpg"));
    std::string body, seen;
    client->SetProgress([&](uint64_t soFar, const char* data, size_t length) {
        seen.append(data, length);
        EXPECT_EQ(soFar, body.size()); // the chunk is already in the buffer
        // The transfer goes on until more than 3072 bytes have arrived; then the mark is set and
        // returning false aborts it.
        if (soFar <= 3072)
            return true;
        client->SetAbortMark(1);
        return false;
    });
    std::string error = GetError(*client, body);
    EXPECT_EQ(error, "EAbortError");
    EXPECT_EQ(client->AbortMark(), 1);
    EXPECT_EQ(seen, body);
    // The partial body is the start of the picture.
    EXPECT_EQ(picture.compare(0, body.size(), body), 0);
    EXPECT_GT(body.size(), 3072u);
    ASSERT_TRUE(Server.WaitUntilServed(1, 10s));
    TTestRequest served = Server.Requests()[0];
    EXPECT_TRUE(served.ClientClosedEarly);
    EXPECT_LE(served.BodyBytesSent, 3072u + 3 * 512); // the transfer stopped early
}
