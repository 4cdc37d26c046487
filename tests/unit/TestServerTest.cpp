// The loopback server that the web tests stand on: routing, recording, shutting down.
#include "TestServer.h"
#include "core/Errors.h"
#include "web/HttpClient.h"

#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

namespace {
// A GET straight to the server, or through it as a proxy when proxied is set.
std::string Fetch(const TTestServer& server, const std::string& url, bool proxied) {
    // A direct fetch turns the path into the server's own URL; a proxied one keeps the absolute
    // URL and sends it through the server as a proxy.
    THttpClient client(proxied ? url : server.Url(url), 5000);
    if (proxied)
        client.SetProxy({"127.0.0.1", server.Port(), "", ""});
    std::string body;
    try {
        client.Get(body);
    } catch (const EHttpError& error) {
        return std::to_string(error.Status);
    }
    return body;
}
} // namespace

TEST(TestServer, RoutesByHostAndPath) {
    TTestServer server;
    server.Route("a.example/p?q=1", TTestResponse::Ok("exact"));
    server.RoutePrefix("a.example/p", TTestResponse::Ok("prefix"));
    server.RoutePrefix("a.example/p/deeper", TTestResponse::Ok("longer prefix"));
    server.Route("/any-host", TTestResponse::Ok("any host"));
    server.RouteHandler("b.example/echo", [](const TTestRequest& request) {
        return TTestResponse::Ok(request.Method + " " + request.Host + " " + request.Path);
    });
    struct Case {
        const char* Url;
        bool Proxied;
        const char* Body;
    } cases[] = {
        {"http://a.example/p?q=1", true, "exact"},
        {"http://a.example/p?q=2", true, "prefix"},
        {"http://a.example/p/deeper/x", true, "longer prefix"},
        {"http://c.example/any-host", true, "any host"},
        {"/any-host", false, "any host"},
        {"http://b.example/echo", true, "GET b.example /echo"},
        {"http://c.example/p?q=1", true, "404"},
        {"/nothing", false, "404"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fetch(server, c.Url, c.Proxied), c.Body) << c.Url;
    // Routing the same key again replaces the earlier response.
    server.Route("a.example/p?q=1", TTestResponse::Ok("replaced"));
    EXPECT_EQ(Fetch(server, "http://a.example/p?q=1", true), "replaced");
}

TEST(TestServer, RecordsBothRequestForms) {
    TTestServer server;
    // A prefix of "/" with no host answers every request.
    server.RoutePrefix("/", TTestResponse::Ok("x"));
    Fetch(server, "http://a.example/p?q", true);
    Fetch(server, "/direct?x=1", false);
    // The record is read only once both requests are served.
    ASSERT_TRUE(server.WaitUntilServed(2, 5s));
    std::vector<TTestRequest> requests = server.Requests();
    EXPECT_EQ(requests[0].Target, "http://a.example/p?q");
    EXPECT_EQ(requests[0].Host, "a.example");
    EXPECT_EQ(requests[0].Path, "/p?q");
    EXPECT_EQ(requests[0].Version, "HTTP/1.0"); // clients speak HTTP/1.0 to a proxy
    EXPECT_EQ(requests[1].RequestLine, "GET /direct?x=1 HTTP/1.1");
    EXPECT_EQ(requests[1].Host, server.HostPort());
    EXPECT_EQ(requests[1].Header("host"), server.HostPort()); // names without case
    // The one byte of the body "x".
    EXPECT_EQ(requests[1].BodyBytesSent, 1u);
    EXPECT_FALSE(requests[1].ClientClosedEarly);
    server.ClearRequests();
    EXPECT_EQ(server.RequestCount(), 0u);
}

// A client stuck on a stall with no time-out of its own is cut loose when the server goes.
TEST(TestServer, DestructorEndsOpenConnections) {
    // The client has a time-out of 0 and the stalled response never ends, so only the server's
    // destructor can end its Get, with ESocketError; otherwise join would never return.
    std::string error;
    std::thread client;
    {
        TTestServer server;
        server.Route("/stall", TTestResponse::Stalled("never", 0));
        client = std::thread([&, url = server.Url("/stall")] {
            THttpClient stuck(url, 0);
            std::string body;
            try {
                stuck.Get(body);
            } catch (const EKestraError& e) {
                error = e.ClassName();
            }
        });
        // The server is destroyed only once the request has arrived, so the client is cut
        // mid-stall rather than refused at connect.
        ASSERT_TRUE(server.WaitForRequests(1, 5s));
    }
    client.join();
    EXPECT_EQ(error, "ESocketError");
}
