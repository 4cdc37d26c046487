/*
 * Sets the global options that send picture transfers and engine crawls through a test server, and
 * writes searches and pictures into the current test database as a crawl would. SetTransferOptions
 * fills the transfer fields of IniOptions and SetGoogleOnly turns every engine but Google off. The
 * public setters combine these two and differ only in how the proxy is chosen. StoreSearch and
 * StorePicture throw instead of returning a failed insert, so a test stops at setup, and the query
 * helpers read rows back through TTestDatabase.
 */
#include "DownloadKit.h"

#include "TestDatabase.h"
#include "TestServer.h"
#include "core/Globals.h"
#include "database/PictureStore.h"
#include "database/SearchStore.h"
#include "web/HttpFetch.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace {
// Dir is cleared here, so a caller that wants its own storage folder, as the harvest worker does,
// must set it after this call.
void SetTransferOptions(int retryCount, int timeoutSeconds, int bufferKb) {
    IniOptions.UserAgent = "KestraTest/1.0";
    IniOptions.SpeedLimit = 0;
    IniOptions.PicRetryCount = retryCount;
    IniOptions.PicTimeout = timeoutSeconds;
    IniOptions.PicBufferSize = bufferKb;
    IniOptions.Dir = "";
}

void SetGoogleOnly() {
    SetPageFetchTimingForTests(120000, 10, 2);
    IniOptions.UseGoogle = true;
    // With the other four engines off, a harvest requests only Google result pages.
    IniOptions.UsePicSearch = IniOptions.UseYahoo = IniOptions.UseDitto = false;
    IniOptions.UseClipart = false;
}
} // namespace

void SetDownloadOptions(const TTestServer& server, int retryCount, int timeoutSeconds,
                        int bufferKb) {
    server.UseAsProxy();
    SetTransferOptions(retryCount, timeoutSeconds, bufferKb);
}

void SetGoogleHarvestOptions(const TTestServer& server, int retryCount, int timeoutSeconds) {
    SetDownloadOptions(server, retryCount, timeoutSeconds);
    SetGoogleOnly();
}

void SetGoogleHarvestOptions(int proxyPort, int retryCount, int timeoutSeconds) {
    // The buffer of 4 KB passed here matches SetDownloadOptions' default, so both overloads leave
    // the same transfer options.
    UseProxyAt(proxyPort);
    SetTransferOptions(retryCount, timeoutSeconds, 4);
    SetGoogleOnly();
}

TSearchInfoPtr StoreSearch(int searchId, int downloadType, const std::string& namePattern,
                           bool keepTime, int filterId) {
    auto search = std::make_shared<TSearchInfo>();
    search->SearchId = searchId;
    search->SearchName = "search " + std::to_string(searchId);
    search->SearchKeyword = "cat";
    search->DownloadType = downloadType;
    search->PicNamePattern = namePattern;
    search->KeepTime = keepTime;
    search->FilterId = filterId;
    // Any outcome but Inserted becomes an exception that names the id.
    if (InsertSearch(*search) != TInsertResult::Inserted)
        throw std::runtime_error("cannot store search " + std::to_string(searchId));
    return search;
}

TPictureInfoPtr StorePicture(int pictureId, int searchId, const std::string& thumbUrl,
                             const std::string& srcUrl) {
    auto picture = std::make_shared<TPictureInfo>();
    picture->PictureId = pictureId;
    picture->SearchId = searchId;
    picture->ThumbUrl = thumbUrl;
    picture->SrcPicUrl = srcUrl;
    // Stored values are settled before the insert, in the same order the catalog worker follows
    // before StoreNewPictures.
    picture->SettleStoredValues();
    if (InsertPicture(*picture) != TInsertResult::Inserted)
        throw std::runtime_error("cannot store picture " + std::to_string(pictureId));
    return picture;
}

bool PictureRowExists(const TTestDatabase& db, int pictureId) {
    // True only when exactly one row carries the id.
    return db.QueryInt("select count(*) from Picture where PictureId = " +
                       std::to_string(pictureId)) == 1;
}

std::string StoredPictureDims(const TTestDatabase& db, int pictureId) {
    // The SQL || operator joins the three columns, e.g. width 640, height 480 and depth 24 give
    // "640x480x24"; both SQLite and PostgreSQL read || as concatenation.
    return db.QueryText("select SrcPicWidth || 'x' || SrcPicHeight || 'x' || SrcPicBPP "
                        "from Picture where PictureId = " +
                        std::to_string(pictureId));
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    // The error_code overload does not throw on a missing folder: the iterator starts at the end,
    // so the result is empty.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so the names are sorted before tests compare them with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}
