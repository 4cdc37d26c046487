#pragma once
// A prepared program folder for main-window tests: a fresh Kestra.mdb, default options,
// searches and downloaded pictures with real thumbnail files in the storage folder, and
// message boxes answered by the test.
#include "PictureMaker.h"
#include "TestDatabase.h"
#include "core/Globals.h"
#include "database/Database.h"
#include "database/SearchStore.h"
#include "ui/ActionList.h"
#include "ui/DlgMessage.h"
#include "ui/MainForm.h"
#include "ui/MainFormHooks.h"
#include "web/SearchControl.h"

#include <QDir>
#include <QtTest>
#include <memory>
#include <string>
#include <thread>

// A crawl thread that asks for no page: it waits until it is stopped, then ends at once.
// Its search counts as running until then.
class TIdleCrawl : public TBaseDownloadThread {
public:
    using TBaseDownloadThread::TBaseDownloadThread;
    int PageSize() const override { return 1; }
    std::vector<std::string> QueryUrls() const override {
        while (!IsTerminated())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return {};
    }
    std::string PageUrl(const std::string&, int) const override { return {}; }
    std::string PageNumKey() const override { return "GooglePageNum"; }
    TPictureInfoPtr ParseNext(TPageText&) const override {
        return std::make_shared<TPictureInfo>();
    }
};

class TMainWindowFixture {
public:
    TMainWindowFixture() : Db(std::make_unique<TTestDatabase>()) { Reset(); }
    // A catalog of the given kind: the file, or one on the test PostgreSQL server.
    explicit TMainWindowFixture(TCatalogKind kind) : Db(std::make_unique<TTestDatabase>(kind)) {
        Reset();
    }
    explicit TMainWindowFixture(TTestDatabase::TNoFile)
        : Db(std::make_unique<TTestDatabase>(TTestDatabase::NoFile)) {
        Reset();
    }
    ~TMainWindowFixture() {
        Form.reset();
        // The window's long-lived connection outlives the window: closed here, so that the
        // next test's window opens its own database instead of reusing this one's.
        CloseSearchConnection();
        SetDlgAnswerHook({});
        MainFormHooks() = TMainFormHooks();
        StopIdleCrawls();
        RunningSearches.clear();
        DownloadedPicIds.clear();
    }

    // Default options, as with no options file; the storage root lies in the folder.
    void Reset() {
        LoadOptions();
        IniOptions.Dir = "";
        StopIdleCrawls();
        RunningSearches.clear();
        DownloadedPicIds.clear();
        MainFormHooks() = TMainFormHooks();
        SetDlgAnswerHook([this](TDlgBoxKind, const QString& text, QMessageBox::StandardButtons) {
            Boxes << text;
            return Answer;
        });
    }

    TSearchInfoPtr AddSearch(int id, const std::string& keyword) {
        auto search = std::make_shared<TSearchInfo>();
        search->SearchId = id;
        search->SearchKeyword = keyword;
        search->SearchName = keyword + " name";
        search->PicNamePattern = "0";
        if (InsertSearch(*search) != TInsertResult::Inserted)
            qFatal("search %d not stored", id);
        return search;
    }

    // A downloaded picture (thumbnail only) with a real thumbnail file of more than 512
    // bytes. name is its display name; size its SrcPicSize.
    void AddPicture(int searchId, int pictureId, const std::string& name, int size = 10,
                    const std::string& srcUrl = "", const std::string& referUrl = "") {
        Db->Exec(PictureInsert(searchId, pictureId, name, size, srcUrl, referUrl));
        WriteThumbnail(searchId, pictureId);
    }

    // A downloaded picture whose source file holds bytes and which has no thumbnail file:
    // its thumbnail must be decoded from the source.
    void AddSourcePicture(int searchId, int pictureId, const std::string& name,
                          const std::string& bytes) {
        const std::string saveAs = std::to_string(pictureId) + ".JPG";
        Db->Exec(PictureInsert(searchId, pictureId, name, 10) + "update Picture set SaveAs = '" +
                 saveAs +
                 "', SrcPicDownloadDate = 45000 where PictureId = " + std::to_string(pictureId));
        const std::string folder = GetStorageDir() + std::to_string(searchId) + "/";
        QDir().mkpath(QString::fromStdString(folder + "thumbnails"));
        WriteWholeFile(folder + saveAs, bytes);
    }

    static std::string PictureInsert(int searchId, int pictureId, const std::string& name, int size,
                                     const std::string& srcUrl = "",
                                     const std::string& referUrl = "") {
        return "insert into Picture(PictureId, SearchId, SrcPicSize, SrcPicUrl, SrcPicReferUrl, "
               "ThumbDownloadDate, ThumbType, SrcPicType, PicName) values (" +
               std::to_string(pictureId) + ", " + std::to_string(searchId) + ", " +
               std::to_string(size) + ", " + Quoted(srcUrl) + ", " + Quoted(referUrl) +
               ", 45000, 'JPG', 'JPG', '" + name + "');";
    }

    void WriteThumbnail(int searchId, int pictureId) {
        const std::string folder = GetStorageDir() + std::to_string(searchId) + "/thumbnails/";
        QDir().mkpath(QString::fromStdString(folder));
        static const std::string jpeg = MakeJpeg(64, 48, 600);
        WriteWholeFile(folder + std::to_string(pictureId) + ".JPG", jpeg);
    }

    // count pictures named p001, p002, ... with ids from firstId on and sizes count..1.
    void AddPictures(int searchId, int count, int firstId = 1000) {
        std::string sql = "begin;";
        for (int i = 1; i <= count; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "p%03d", i);
            sql += PictureInsert(searchId, firstId + i, name, count + 1 - i);
            WriteThumbnail(searchId, firstId + i);
        }
        Db->Exec(sql + "commit;");
    }

    static void MarkRunning(const TSearchInfoPtr& search) {
        auto& list = RunningSearches[std::to_string(search->SearchId)];
        if (!list)
            list = std::make_shared<TCrawlThreadList>();
        auto crawl = std::make_shared<TIdleCrawl>(search, nullptr);
        list->Threads.push_back(crawl);
        crawl->Start();
    }

    // Ends the crawls that MarkRunning started and a test left running.
    static void StopIdleCrawls() {
        for (auto& [key, list] : RunningSearches)
            for (const TCrawlThreadPtr& thread : list->Threads)
                thread->Terminate();
    }

    TMainForm& Create() {
        Form = std::make_unique<TMainForm>();
        return *Form;
    }

    // Shows the window and makes it active, so that keys reach it as a user's would.
    void ShowActive() {
        Form->show();
        Form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form.get()));
    }

    std::unique_ptr<TTestDatabase> Db;
    std::unique_ptr<TMainForm> Form;
    QStringList Boxes;
    QMessageBox::StandardButton Answer = QMessageBox::Yes;

private:
    static std::string Quoted(const std::string& text) {
        return text.empty() ? "null" : "'" + text + "'";
    }
};
