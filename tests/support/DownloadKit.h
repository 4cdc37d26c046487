#pragma once
// Helpers for tests (and benchmarks) of the download workers: the options that send
// every picture transfer to a test server, and searches and pictures stored in the test
// database (TTestDatabase) as a crawl would store them.
//
//     TTestDatabase db;
//     TTestServer server;
//     SetDownloadOptions(server, /*retryCount*/ 2, /*timeoutSeconds*/ 5);
//     TSearchInfoPtr search = StoreSearch(7, DownloadThumbAndSrc);
//     TPictureInfoPtr picture = StorePicture(100, 7, "http://thumbs.example.com/1.jpg",
//                                            "http://pics.example.com/1.jpg");
//     StartPictureDownload(picture, search, nullptr);
//     DownloadPool.WaitIdle(10s);
#include "core/PictureInfo.h"
#include "core/SearchInfo.h"

#include <string>
#include <vector>

class TTestDatabase;
class TTestServer;

// Proxy at the server, no speed limit, PicRetryCount, PicTimeout (seconds; also the pause
// between attempts), a receive buffer of bufferKb, and the storage root in the program's
// folder (option Dir empty).
void SetDownloadOptions(const TTestServer& server, int retryCount, int timeoutSeconds,
                        int bufferKb = 4);

// The same for a harvest of the Google engine alone, whose result pages are asked for once
// more after a failure, and a page that never answers holds its crawl far longer than any
// test waits.
void SetGoogleHarvestOptions(const TTestServer& server, int retryCount, int timeoutSeconds);
// The same with the proxy at a port of 127.0.0.1 (a test server of another process).
void SetGoogleHarvestOptions(int proxyPort, int retryCount, int timeoutSeconds);

// A search stored in the database (InsertSearch); throws std::runtime_error on failure.
TSearchInfoPtr StoreSearch(int searchId, int downloadType, const std::string& namePattern = "0",
                           bool keepTime = false, int filterId = 0);
// A picture stored in the database (InsertPicture); throws std::runtime_error on failure.
TPictureInfoPtr StorePicture(int pictureId, int searchId, const std::string& thumbUrl,
                             const std::string& srcUrl);

// Whether the picture's row is in the test database.
bool PictureRowExists(const TTestDatabase& db, int pictureId);
// Width, height and depth stored for the picture, as "WxHxD".
std::string StoredPictureDims(const TTestDatabase& db, int pictureId);

// The names of the entries in a folder, sorted; empty when it does not exist.
std::vector<std::string> FolderEntries(const std::string& folder);
