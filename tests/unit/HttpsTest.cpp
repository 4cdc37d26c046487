// https: direct and through the proxy's CONNECT tunnel, certificates checked against the
// system's CAs plus the extra CA file of the options.
#include "RecordingSink.h"
#include "TempDir.h"
#include "TestCertificates.h"
#include "TestServer.h"
#include "core/Errors.h"
#include "core/Globals.h"
#include "web/CaBundle.h"
#include "web/HttpFetch.h"

#include <gtest/gtest.h>

namespace {
// The body of url fetched as a page client fetches it, or the error's text prefixed "!".
std::string Fetch(const std::string& url) {
    // Only EConnectionError text comes back plain; any other std::exception is marked "!other: "
    // so a wrong error class shows in the comparison.
    try {
        std::string body;
        CreatePageClient(url)->Get(body);
        return body;
    } catch (const EConnectionError& error) {
        return std::string("!") + error.what();
    } catch (const std::exception& error) {
        return std::string("!other: ") + error.what();
    }
}

class Https : public ::testing::Test {
protected:
    void SetUp() override {
        IniOptions.Use = false;
        IniOptions.UserAgent = "KestraTest/1.0";
        IniOptions.SpeedLimit = 0;
        SetPageFetchTimingForTests(5000, 10, PageRetryCount);
        // Both CA certificates are written out in every SetUp, and CAFile names the test CA unless
        // a test changes it.
        WriteWholeFile(TestCaFile, TTestCa::Tests().CertPem());
        WriteWholeFile(OtherCaFile, TTestCa::Other().CertPem());
        IniOptions.CAFile = TestCaFile;
        Server.Route("/hello", TTestResponse::Ok("hello over tls"));
    }
    void TearDown() override {
        IniOptions.Use = false;
        IniOptions.CAFile = "";
        // An empty path puts back the real system bundle for the next test.
        TCaBundle::SetSystemBundlePathForTests("");
        SetPageFetchTimingForTests(PageTimeout * 1000, PageRetryInterval * 1000, PageRetryCount);
    }

    TTempDir Dir;
    // Members are built in declaration order, so Dir exists before these names are taken from it.
    const std::string TestCaFile = Dir.File("test-ca.pem");
    const std::string OtherCaFile = Dir.File("other-ca.pem");
    TTestServer Server;
    TRecordingSink Sink; // takes the speed messages
};
} // namespace

TEST_F(Https, DirectToLocalhostAndToTheAddressWithTheTestCa) {
    const std::string port = std::to_string(Server.TlsPort());
    struct Case {
        std::string Url, Host, ServerName;
    } cases[] = {
        {Server.TlsUrl("/hello"), "localhost:" + port, "localhost"},
        {"https://127.0.0.1:" + port + "/hello", "127.0.0.1:" + port, ""}, // no SNI for an address
    };
    for (const Case& c : cases) {
        Server.ClearRequests();
        EXPECT_EQ(Fetch(c.Url), "hello over tls") << c.Url;
        ASSERT_EQ(Server.RequestCount(), 1u) << c.Url;
        TTestRequest request = Server.Requests()[0];
        EXPECT_TRUE(request.Tls);
        // ServerName is the SNI the client sent; for an IP address it sends none.
        EXPECT_EQ(request.ServerName, c.ServerName);
        EXPECT_EQ(request.RequestLine, "GET /hello HTTP/1.1");
        EXPECT_EQ(request.Header("Host"), c.Host);
        EXPECT_EQ(request.Header("User-Agent"), "KestraTest/1.0");
    }
}

TEST_F(Https, ThroughTheProxyTunnelWithAuthenticationOnlyOnTheConnect) {
    Server.UseAsProxy();
    IniOptions.User = "bob";
    IniOptions.Password = "secret";
    Server.Route("images.google.com/images?q=kestrel", TTestResponse::Ok("results"));
    // RoutePrefix answers any path under pics.example.org/.
    Server.RoutePrefix("pics.example.org/", TTestResponse::Ok("picture bytes", "image/jpeg"));

    EXPECT_EQ(GetPage("https://images.google.com/images?q=kestrel"), "results");
    std::string picture;
    CreatePictureClient("https://pics.example.org/a/b.jpg")->Get(picture);
    EXPECT_EQ(picture, "picture bytes");

    std::vector<TTestRequest> tunnels = Server.Tunnels();
    // Each https fetch opened one CONNECT tunnel to port 443 of its host.
    ASSERT_EQ(tunnels.size(), 2u);
    EXPECT_EQ(tunnels[0].Target, "images.google.com:443");
    EXPECT_EQ(tunnels[1].Target, "pics.example.org:443");
    // The proxy credentials travel on the CONNECT request.
    EXPECT_EQ(tunnels[0].Header("Proxy-Authorization"), "Basic Ym9iOnNlY3JldA==");
    std::vector<TTestRequest> requests = Server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].Tls);
    EXPECT_EQ(requests[0].ServerName, "images.google.com");
    // Inside the tunnel the request line has the origin form, but with the HTTP/1.0 used for
    // proxied requests.
    EXPECT_EQ(requests[0].RequestLine, "GET /images?q=kestrel HTTP/1.0");
    EXPECT_EQ(requests[0].Header("Host"), "images.google.com");
    // The proxy's password never travels inside the tunnel to the site.
    EXPECT_FALSE(requests[0].HasHeader("Proxy-Authorization"));
    EXPECT_EQ(requests[1].ServerName, "pics.example.org");
    EXPECT_EQ(requests[1].Path, "/a/b.jpg");

    // http through the same proxy stays as it was: absolute form, no tunnel.
    Server.ClearRequests();
    Server.Route("images.google.com/plain", TTestResponse::Ok("plain"));
    EXPECT_EQ(GetPage("http://images.google.com/plain"), "plain");
    EXPECT_TRUE(Server.Tunnels().empty());
    EXPECT_EQ(Server.Requests().at(0).RequestLine, "GET http://images.google.com/plain HTTP/1.0");
}

TEST_F(Https, UntrustedCertificateIsRefusedInPlainWords) {
    struct Case {
        // Three ways trust fails: no extra CA, the wrong extra CA, or a server issued by the CA
        // not named in the file.
        const char* Name;
        std::string CaFile;
        TTestCa* Issuer;
    } cases[] = {
        {"no extra CA", "", &TTestCa::Tests()},
        {"another CA than the server's", OtherCaFile, &TTestCa::Tests()},
        {"server of another CA", TestCaFile, &TTestCa::Other()},
    };
    for (const Case& c : cases) {
        IniOptions.CAFile = c.CaFile;
        Server.SetTlsIssuer(*c.Issuer);
        Server.ClearRequests();
        std::string result = Fetch(Server.TlsUrl("/hello"));
        // rfind at position 0 checks that result starts with the message.
        EXPECT_EQ(result.rfind("!The certificate of localhost is not trusted: ", 0), 0u)
            << c.Name << ": " << result;
        EXPECT_EQ(Server.RequestCount(), 0u) << c.Name; // no request left the client
        // GetPage hides the error and returns empty text.
        EXPECT_EQ(GetPage(Server.TlsUrl("/hello")), "") << c.Name;
    }
}

TEST_F(Https, ExtraCaAddsToTheSystemStoreInsteadOfReplacingIt) {
    // The bundle handed to libcurl is the system's followed by the extra file.
    std::string system = ReadWholeFile(TCaBundle::SystemBundlePath());
    std::string bundle = *TCaBundle::WithExtraFile(TestCaFile);
    EXPECT_EQ(bundle.substr(bundle.size() - TTestCa::Tests().CertPem().size()),
              TTestCa::Tests().CertPem());
    // The bundle starts with the whole system file and ends with the test CA, so both sets of
    // roots are trusted.
    EXPECT_EQ(bundle.compare(0, system.size(), system), 0);

    // With a stand-in system store that holds the other CA, a server of either CA is
    // trusted while the extra file names the test CA.
    TCaBundle::SetSystemBundlePathForTests(OtherCaFile);
    // Each issuer must be trusted: Other through the system path, Tests through CAFile.
    for (TTestCa* issuer : {&TTestCa::Other(), &TTestCa::Tests()}) {
        Server.SetTlsIssuer(*issuer);
        EXPECT_EQ(Fetch(Server.TlsUrl("/hello")), "hello over tls") << issuer->CertPem();
    }
}

TEST_F(Https, ExtraCaFileThatCannotBeUsedIsNamedAndHttpNeverReadsIt) {
    std::string notPem = Dir.File("not-pem.txt");
    WriteWholeFile(notPem, "just text\n");
    struct Case {
        std::string File, Error;
    } cases[] = {
        {Dir.File("missing.pem"), "!The extra CA file " + Dir.File("missing.pem") +
                                      " cannot be read: No such file or directory"},
        {notPem, "!The extra CA file " + notPem + " holds no PEM certificate"},
        {Dir.Path(), "!The extra CA file " + Dir.Path() + " is not a file"},
    };
    Server.Route("/plain", TTestResponse::Ok("plain"));
    for (const Case& c : cases) {
        IniOptions.CAFile = c.File;
        EXPECT_EQ(Fetch(Server.TlsUrl("/hello")), c.Error);
        // Plain http still works, so the CA file is read only for https.
        EXPECT_EQ(Fetch(Server.Url("/plain")), "plain") << c.File;
    }
    // Mended while the program runs: the next request reads the file again.
    WriteWholeFile(notPem, TTestCa::Tests().CertPem());
    IniOptions.CAFile = notPem;
    // The mended file is accepted without a restart.
    EXPECT_EQ(Fetch(Server.TlsUrl("/hello")), "hello over tls");
}
