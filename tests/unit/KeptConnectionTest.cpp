// Picture transfers keep their connection open for the next picture from the same host:
// fewer connections than transfers, the same requests on the wire, the proxy options
// honoured by a kept connection, and the read time-out still watching a reused one.
#include "DownloadKit.h"
#include "PictureMaker.h"
#include "RecordingSink.h"
#include "TestDatabase.h"
#include "TestServer.h"
#include "core/AppMessage.h"
#include "core/Errors.h"
#include "core/Globals.h"
#include "web/DownloadPicThread.h"
#include "web/DownloadPool.h"
#include "web/HttpFetch.h"
#include "web/PictureFileDownload.h"

#include <functional>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
constexpr auto Patience = 20s;

std::string PictureUrl(const std::string& host, int n) {
    return "http://" + host + "/p" + std::to_string(n) + ".jpg";
}

class KeptConnection : public ::testing::Test {
protected:
    void SetUp() override {
        Server.SetKeepAlive(true);
        SetDownloadOptions(Server, 1, 5);
        Server.RoutePrefix("pics.example.com/", TTestResponse::Ok(Jpeg, "image/jpeg"));
        Server.RoutePrefix("thumbs.example.com/", TTestResponse::Ok(Jpeg, "image/jpeg"));
        Search = StoreSearch(7, DownloadSrc);
    }
    void TearDown() override { EXPECT_TRUE(DownloadPool.WaitIdle(Patience)); }

    // Downloads one source picture on this thread; true when it was saved.
    bool Fetch(const std::string& url) {
        return DownloadPictureFile(StorePicture(++LastId, 7, "", url), Search, nullptr, false);
    }

    TTestDatabase Db;
    TTestServer Server;
    TRecordingSink Sink;
    TSearchInfoPtr Search;
    const std::string Jpeg = MakeJpeg(64, 48);
    int LastId = 0;
};
} // namespace

TEST_F(KeptConnection, SequentialPicturesGoOverOneConnectionAndLookTheSame) {
    const size_t before = Server.ConnectionsAccepted();
    for (int n = 1; n <= 4; ++n)
        ASSERT_TRUE(Fetch(PictureUrl(n % 2 ? "pics.example.com" : "thumbs.example.com", n)));
    // Through the proxy one connection serves every host.
    EXPECT_EQ(Server.ConnectionsAccepted() - before, 1u);

    // A request on the kept connection carries what the first one on a new connection did.
    std::vector<TTestRequest> requests = Server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    for (const TTestRequest& request : requests) {
        EXPECT_EQ(request.Version, "HTTP/1.0");
        EXPECT_EQ(request.Header("Connection"), "Keep-Alive");
    }
    EXPECT_EQ(requests[2].Headers, requests[0].Headers);
    EXPECT_EQ(requests[3].Headers, requests[1].Headers);
    EXPECT_EQ(requests[2].Target, PictureUrl("pics.example.com", 3));
}

TEST_F(KeptConnection, WorkersOpenFewerConnectionsThanTransfers) {
    const int pictures = 12;
    DownloadPool.SetPoolSize(2);
    TSearchInfoPtr both = StoreSearch(8, DownloadThumbAndSrc);
    const size_t before = Server.ConnectionsAccepted();
    for (int n = 1; n <= pictures; ++n)
        ASSERT_TRUE(
            StartPictureDownload(StorePicture(100 + n, 8, PictureUrl("thumbs.example.com", n),
                                              PictureUrl("pics.example.com", n)),
                                 both, nullptr));
    ASSERT_TRUE(DownloadPool.WaitIdle(Patience));
    EXPECT_EQ(Sink.Count(WM_THUMBDOWNLOADED) + Sink.Count(WM_SRCPICDOWNLOADED), 2 * pictures);
    // One connection per pool thread that ran a job, never one per transfer.
    EXPECT_LT(Server.ConnectionsAccepted() - before, static_cast<size_t>(pictures));
}

TEST_F(KeptConnection, AChangedProxyIsHonouredByTheKeptConnection) {
    TTestServer other;
    other.SetKeepAlive(true);
    other.RoutePrefix("pics.example.com/", TTestResponse::Ok(Jpeg, "image/jpeg"));
    other.RoutePrefix("/direct/", TTestResponse::Ok(Jpeg, "image/jpeg"));
    ASSERT_TRUE(Fetch(PictureUrl("pics.example.com", 1))); // a connection to the first proxy

    struct TCase {
        const char* Name;
        std::function<void()> SetOptions;
        std::string Url;
        TTestServer& Expected; // the server that receives the request
        std::string ProxyAuthorization;
        bool AbsoluteTarget; // proxied requests name the whole address
    };
    const TCase cases[] = {
        {"another proxy", [&] { other.UseAsProxy(); }, PictureUrl("pics.example.com", 2), other, "",
         true},
        {"the first proxy again, with a user",
         [&] {
             Server.UseAsProxy();
             IniOptions.User = "ann";
             IniOptions.Password = "secret";
         },
         PictureUrl("pics.example.com", 3), Server, "Basic YW5uOnNlY3JldA==", true},
        {"no proxy", [&] { IniOptions.Use = false; }, other.Url("/direct/p4.jpg"), other, "",
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.SetOptions();
        Server.ClearRequests();
        other.ClearRequests();
        ASSERT_TRUE(Fetch(c.Url));
        ASSERT_EQ(c.Expected.RequestCount(), 1u);
        EXPECT_EQ(Server.RequestCount() + other.RequestCount(), 1u);
        const TTestRequest request = c.Expected.Requests()[0];
        EXPECT_EQ(request.Header("Proxy-Authorization"), c.ProxyAuthorization);
        EXPECT_EQ(request.Target.rfind("http://", 0) == 0, c.AbsoluteTarget) << request.Target;
        EXPECT_EQ(request.Version, c.AbsoluteTarget ? "HTTP/1.0" : "HTTP/1.1");
    }
}

TEST_F(KeptConnection, AStalledReusedConnectionStillTimesOut) {
    IniOptions.PicTimeout = 1;
    // Without a read time-out the server would end the stall itself after ten seconds,
    // and the transfer would fail as cut short instead.
    TTestResponse stall = TTestResponse::Stalled(Jpeg, 100);
    stall.StallMs = 10000;
    Server.Route("pics.example.com/stalls.jpg", stall);
    std::string body;
    CreatePictureClient(PictureUrl("pics.example.com", 1))->Get(body);
    const size_t before = Server.ConnectionsAccepted();

    body.clear();
    EXPECT_THROW(CreatePictureClient("http://pics.example.com/stalls.jpg")->Get(body),
                 EReadTimeout);
    EXPECT_EQ(Server.ConnectionsAccepted(), before) << "the stalled request did not reuse";
    // The broken connection is not kept: the next picture gets a new one and arrives.
    body.clear();
    CreatePictureClient(PictureUrl("pics.example.com", 3))->Get(body);
    EXPECT_EQ(body, Jpeg);
    EXPECT_EQ(Server.ConnectionsAccepted(), before + 1);
}
