// How long the window thread is busy when the main window shows one page of 30 pictures
// whose sources are 12-megapixel JPEGs (4000 x 3000) without thumbnail files, as after a
// fresh harvest. The real window runs offscreen on a prepared database.
//
// The measured time is LoadPicturePage, which returns once every item stands on the page.
// The counters give the time until the last thumbnail is shown (thumbnails_ms) and the
// longest single turn of the window's event loop while they arrive (longest_turn_ms): the
// longest the window could not answer the user. The thumbnail files are removed before
// every page, so each page decodes all 30 sources.
#include "PictureMaker.h"
#include "TestDatabase.h"
#include "core/Globals.h"
#include "core/IniOption.h"
#include "database/SearchStore.h"
#include "ui/MainForm.h"
#include "ui/PictureListModel.h"
#include "ui/PictureListView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

constexpr int PageSize = 30;
constexpr int SearchId = 7;
using TClock = std::chrono::steady_clock;

double MillisecondsSince(TClock::time_point start) {
    return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

class TWindowPage {
public:
    TWindowPage() {
        LoadOptions();
        IniOptions.Dir = "";
        IniOptions.PicPerPage = PageSize;
        IniOptions.ThumbWidth = 72;
        IniOptions.ThumbHeight = 48;
        TSearchInfo search;
        search.SearchId = SearchId;
        search.SearchKeyword = "bench";
        search.SearchName = "bench";
        search.PicNamePattern = "0";
        InsertSearch(search);
        TPictureRecipe recipe;
        recipe.Width = 4000;
        recipe.Height = 3000;
        const std::string source = MakePicture(recipe); // one encode; decoding is per file
        const std::string folder = GetStorageDir() + std::to_string(SearchId) + "/";
        QDir().mkpath(QString::fromStdString(folder + "thumbnails"));
        std::string sql = "begin;";
        for (int i = 0; i < PageSize; ++i) {
            const std::string id = std::to_string(1000 + i);
            sql += "insert into Picture (PictureId, SearchId, PicName, SaveAs, SrcPicType, "
                   "ThumbType, SrcPicDownloadDate) values (" +
                   id + ", " + std::to_string(SearchId) + ", 'p" + id + "', '" + id +
                   ".JPG', 'JPG', 'JPG', 45000);";
            WriteWholeFile(folder + id + ".JPG", source);
        }
        Db.Exec(sql + "commit;");
        Form = std::make_unique<TMainForm>();
    }

    void RemoveThumbnailFiles() const {
        QDir folder(
            QString::fromStdString(GetStorageDir() + std::to_string(SearchId) + "/thumbnails"));
        for (const QString& name : folder.entryList(QDir::Files))
            folder.remove(name);
    }

    bool AllThumbnailsShown() const {
        const TPictureListModel* model = Form->lvPicData->Model();
        for (int row = 0; row < model->Count(); ++row)
            if (!model->Item(row).Data.Thumbnail)
                return false;
        return model->Count() == PageSize;
    }

    TTestDatabase Db;
    std::unique_ptr<TMainForm> Form;
};

TWindowPage& Page() {
    static TWindowPage page;
    return page;
}

void WindowPageShown(benchmark::State& state) {
    TWindowPage& page = Page();
    double thumbnails = 0;
    double longestTurn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        page.RemoveThumbnailFiles();
        state.ResumeTiming();
        const TClock::time_point start = TClock::now();
        page.Form->Pages->LoadPicturePage(SearchId, 1);
        state.PauseTiming();
        while (!page.AllThumbnailsShown()) {
            const TClock::time_point turn = TClock::now();
            QCoreApplication::processEvents();
            longestTurn = std::max(longestTurn, MillisecondsSince(turn));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        thumbnails += MillisecondsSince(start);
        state.ResumeTiming();
    }
    state.counters["thumbnails_ms"] = thumbnails / double(state.iterations());
    state.counters["longest_turn_ms"] = longestTurn;
}

} // namespace

BENCHMARK(WindowPageShown)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Page().Form.reset();
    benchmark::Shutdown();
    return 0;
}
