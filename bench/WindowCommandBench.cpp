// The window thread's longest busy turn during the commands that do long work, run through
// the real main window (offscreen) as a user runs them:
//   move     "Options..." > Storage: the storage folder (PICTURES source pictures and
//            their thumbnails, on tmpfs) moved into a folder that already exists, so that
//            every file is copied
//   rebuild  "Rebuild Database" on a database of ROWS pictures
//   tip      the tip over the search whose folder holds those files
//   preview  selecting a picture whose source is a large JPEG (WxH, 7728x5152 by default:
//            40 megapixels)
//   viewer   opening the viewer on it
//
//   WindowCommandBench [--dir=DIR] [--pictures=N] [--rows=N] [--big=WxH]
//
// DIR (default /dev/shm/kestra-command-bench) is emptied first. Each command ends when its
// result is in view; a timer due every 5 ms measures how late the window's event loop runs
// it. Printed per command: the wall time, the longest turn and the turns over 50 ms.
#include "LatencyProbe.h"
#include "PictureMaker.h"
#include "StorageMoveByOptions.h"
#include "TestDatabase.h"
#include "core/Globals.h"
#include "core/IniOption.h"
#include "database/Database.h"
#include "database/SearchStore.h"
#include "ui/ActionList.h"
#include "ui/DialogHooks.h"
#include "ui/DlgMessage.h"
#include "ui/MainForm.h"
#include "ui/MainFormHooks.h"
#include "ui/OptionForm.h"
#include "ui/PictureArea.h"
#include "ui/PictureListView.h"
#include "ui/PreviewPane.h"
#include "ui/SearchListPane.h"
#include "ui/SrcPicForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHelpEvent>
#include <QPushButton>
#include <QToolTip>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {
namespace fs = std::filesystem;
constexpr int HarvestId = 1; // the search whose pictures have files
constexpr int BigId = 2;     // the search with one 40-megapixel picture
constexpr int ArchiveId = 3; // rows only, up to ROWS pictures in all
constexpr int BigPictureId = 900001;

struct TSettings {
    std::string Dir = "/dev/shm/kestra-command-bench";
    int Pictures = 2000; // each with a source of about 270 KB and a thumbnail
    int Rows = 20000;
    int BigWidth = 7728, BigHeight = 5152; // 40 megapixels
};

TSettings ReadSettings(int argc, char** argv) {
    TSettings s;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            const std::string prefix = std::string("--") + name + "=";
            return arg.rfind(prefix, 0) == 0 ? argv[i] + prefix.size() : nullptr;
        };
        if (const char* v = value("dir"))
            s.Dir = v;
        else if (const char* v = value("pictures"))
            s.Pictures = std::atoi(v);
        else if (const char* v = value("rows"))
            s.Rows = std::atoi(v);
        else if (const char* v = value("big"))
            std::sscanf(v, "%dx%d", &s.BigWidth, &s.BigHeight);
    }
    return s;
}

std::string PictureRow(int searchId, int pictureId, int size, bool withSource) {
    const std::string id = std::to_string(pictureId);
    return "insert into Picture(PictureId, SearchId, SrcPicSize, SrcPicUrl, SrcPicReferUrl, "
           "ThumbDownloadDate, ThumbType, SrcPicType, PicName, SaveAs, SrcPicDownloadDate) "
           "values (" +
           id + ", " + std::to_string(searchId) + ", " + std::to_string(size) +
           ", 'http://pics.example.com/" + id + ".jpg', 'http://site.example.com/" + id +
           ".html', 45000, 'JPG', 'JPG', 'p" + id + "', " +
           (withSource ? "'" + id + ".jpg', 45001" : "null, 0") + ");";
}

void AddSearch(int id, const std::string& keyword) {
    TSearchInfo search;
    search.SearchId = id;
    search.SearchKeyword = search.SearchName = keyword;
    search.PicNamePattern = "0";
    InsertSearch(search);
}

// The harvest search's pictures with their files; the archive search's rows make up the
// rest of the database (never shown, so their missing files do not matter).
void FillHarvest(TTestDatabase& db, const TSettings& s) {
    const std::string folder = GetStorageDir() + std::to_string(HarvestId) + "/";
    fs::create_directories(folder + "thumbnails");
    const std::string source = MakeJpeg(640, 480, 100 * 1024);
    const std::string thumbnail = MakeJpeg(72, 48, 3000);
    std::string sql = "begin;";
    for (int i = 1; i <= s.Rows; ++i) {
        const bool files = i <= s.Pictures;
        sql += PictureRow(files ? HarvestId : ArchiveId, i, int(source.size()), files);
        if (files) {
            WriteWholeFile(folder + std::to_string(i) + ".jpg", source);
            WriteWholeFile(folder + "thumbnails/" + std::to_string(i) + ".JPG", thumbnail);
        }
    }
    db.Exec(sql + "commit;");
    std::printf("storage folder: %d files, %.0f MB\n", 2 * s.Pictures,
                s.Pictures * double(source.size() + thumbnail.size()) / 1e6);
}

void FillBig(TTestDatabase& db, const TSettings& s) {
    const std::string folder = GetStorageDir() + std::to_string(BigId) + "/";
    fs::create_directories(folder + "thumbnails");
    TPictureRecipe recipe;
    recipe.Width = s.BigWidth;
    recipe.Height = s.BigHeight;
    const std::string jpeg = MakePicture(recipe);
    WriteWholeFile(folder + std::to_string(BigPictureId) + ".jpg", jpeg);
    db.Exec(PictureRow(BigId, BigPictureId, int(jpeg.size()), true));
    std::printf("large source: %dx%d, %.1f MB\n", s.BigWidth, s.BigHeight, jpeg.size() / 1e6);
}

// Runs the event loop until done answers true (checked every 5 ms), at most a minute.
void RunUntil(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 60000) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// Starts the command from the event loop, waits until it is done, lets the probe see the
// turn that ends it, and prints the figures.
void Measure(const char* name, TLatencyProbe& probe, const std::function<void()>& command,
             const std::function<bool()>& done) {
    RunUntil([] { return true; });
    probe.Reset();
    QElapsedTimer wall;
    wall.start();
    bool started = false;
    QTimer::singleShot(0, [&] {
        command();
        started = true;
    });
    RunUntil([&] { return started && done(); });
    const double ms = wall.nsecsElapsed() / 1e6;
    const bool shown = done();
    RunUntil([&] { return wall.elapsed() > ms + 30; });
    std::printf("%-8s wall_ms=%8.1f longest_turn_ms=%7.1f turns_over_50ms=%d%s\n", name, ms,
                probe.LongestMs(), probe.TurnsOver50Ms(),
                shown ? "" : " (the result never came: given up after a minute)");
    std::fflush(stdout);
}

int RowOf(TMainForm& form, int searchId) {
    for (int row = 0; row < form.lvSearch->RowCount(); ++row)
        if (form.lvSearch->Record(row)->SearchId == searchId)
            return row;
    return -1;
}

void HoverSearch(TMainForm& form, int searchId) {
    QWidget* viewport = form.lvSearch->viewport();
    const QPoint pos =
        form.lvSearch->visualRect(form.lvSearch->Model()->index(RowOf(form, searchId), 1)).center();
    QCursor::setPos(viewport->mapToGlobal(pos));
    QHelpEvent hover(QEvent::ToolTip, pos, viewport->mapToGlobal(pos));
    QCoreApplication::sendEvent(viewport, &hover);
}

int Run(int argc, char** argv) {
    const TSettings s = ReadSettings(argc, argv);
    QApplication app(argc, argv);
    fs::remove_all(s.Dir);
    fs::create_directories(s.Dir + "/to/kestra-download");
    // The database and the options live beside the pictures, on the same file system.
    qputenv("TMPDIR", QByteArray::fromStdString(s.Dir));
    TTestDatabase db;
    LoadOptions();
    IniOptions.Dir = s.Dir + "/from";
    AddSearch(HarvestId, "harvest");
    AddSearch(BigId, "big");
    AddSearch(ArchiveId, "archive");
    FillHarvest(db, s);
    FillBig(db, s);
    SetDlgAnswerHook(
        [](TDlgBoxKind, const QString&, QMessageBox::StandardButtons) { return QMessageBox::Ok; });
    InstallDialogHooks();

    TMainForm form;
    form.resize(1024, 768);
    form.show();
    TLatencyProbe probe;

    Measure(
        "rebuild", probe, [&] { form.ActManMain->Run("actFileRebuildDB"); },
        [] { return IsSearchConnectionOpen(); });

    Measure(
        "tip", probe, [&] { HoverSearch(form, HarvestId); },
        [] { return QToolTip::text().endsWith(" KB"); });
    QToolTip::hideText();

    // The 40-megapixel picture: its thumbnail is made on a helper first (not measured).
    form.lvSearch->SelectOnly(RowOf(form, BigId));
    RunUntil([&] { return !form.lvPicData->Model()->Item(0).ThumbnailLoading; });
    auto large = [](QSize size) { return size.width() > 2 * IniOptions.ThumbWidth; };
    Measure(
        "preview", probe, [&] { form.lvPicData->SetSelected(0, true); },
        [&] { return large(form.ImgDemo->Picture().size()); });
    {
        TFrmSrcPic* viewer = nullptr;
        Measure(
            "viewer", probe,
            [&] {
                viewer = new TFrmSrcPic(*form.Pages, false);
                viewer->show();
            },
            [&] { return viewer && large(viewer->ImgSrcPic->Picture().size()); });
        viewer->accept();
        delete viewer;
    }

    // "Options..." > Storage, the folder chooser answered with the destination, then
    // cancelled; the options dialog closes at once after the move.
    const QString to = QString::fromStdString(s.Dir + "/to");
    MainFormHooks().OptionsDialog = MoveStorageByOptions(to);
    Measure(
        "move", probe, [&] { form.ActManMain->Run("actFileOption"); }, [] { return true; });
    std::printf("moved: %s\n", IniOptions.Dir.Get() == to.toStdString() ? "yes" : "no");
    CloseSearchConnection();
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    return Run(argc, argv);
}
