// Loading one page of 30 pictures whose sources are 12-megapixel JPEGs (4000 x 3000)
// without thumbnail files: what the window does when it shows a page of a fresh harvest.
// Each item is fitted into the 72 x 48 list box, measured into the store, and its JPEG
// source writes an 80 x 60 thumbnail file.
//
// PageLoadCold removes the thumbnail files before every page, so each page decodes all 30
// sources (at reduced size, as LoadThumbnail does, and stores what it measured, as the
// window's thumbnail loader does). PageLoadFullDecode does the same work
// with every source decoded at full size, for comparison. PageLoadWarm loads the page again
// once the thumbnail files exist.
#include "PictureMaker.h"
#include "TestDatabase.h"
#include "core/DebugTrace.h"
#include "core/Globals.h"
#include "imaging/ThumbData.h"
#include "web/SourcePicInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

constexpr int PageSize = 30;

class TPage {
public:
    TPage() {
        IniOptions.Dir = "";
        IniOptions.ThumbWidth = 72;
        IniOptions.ThumbHeight = 48;
        TPictureRecipe recipe;
        recipe.Width = 4000;
        recipe.Height = 3000;
        std::string source = MakePicture(recipe); // one encode; the decode cost is per file
        SourceBytes = source.size();
        for (int i = 0; i < PageSize; ++i) {
            auto record = std::make_shared<TPictureInfo>();
            record->PictureId = 1000 + i;
            record->SearchId = 7;
            record->SetSrcPicType("JPG");
            record->SetThumbType("JPG");
            record->SaveAs = std::to_string(record->PictureId) + ".jpg";
            Db.Exec("insert into Picture (PictureId, SearchId) values (" +
                    std::to_string(record->PictureId) + ", 7)");
            QDir().mkpath(QFileInfo(QString::fromStdString(record->ThumbPath())).path());
            WriteWholeFile(record->SrcPicPath(), source);
            Records.push_back(record);
        }
    }

    void RemoveThumbnailFiles() {
        for (const TPictureInfoPtr& record : Records)
            QFile::remove(QString::fromStdString(record->ThumbPath()));
    }

    TTestDatabase Db;
    std::vector<TPictureInfoPtr> Records;
    size_t SourceBytes = 0;
};

TPage& Page() {
    static TPage page;
    return page;
}

// What LoadThumbnail does for an item without a thumbnail file, but with the source
// decoded at full size.
bool LoadThumbnailFullDecode(TThumbData& holder) {
    TGraphicPtr picture = LoadPicture(*holder.PicInfo, false);
    if (!picture)
        return false;
    UpdateSourcePicInfo(*picture, *holder.PicInfo);
    if (!FitGraphic(*picture, IniOptions.ThumbWidth, IniOptions.ThumbHeight))
        return false;
    holder.Thumbnail = std::move(picture);
    return true;
}

// What the window's thumbnail loader does for an item: LoadThumbnail, then the measured
// source stored.
bool LoadAndMeasure(TThumbData& holder) {
    std::optional<TSourceDims> measured;
    const bool loaded = LoadThumbnail(holder, &measured);
    UpdateSourcePicInfo(measured, holder.PicInfo->PictureId);
    return loaded;
}

template <bool (*Load)(TThumbData&)> int LoadAll(TPage& page) {
    int loaded = 0;
    for (const TPictureInfoPtr& record : page.Records) {
        TThumbData holder;
        holder.PicInfo = record;
        loaded += Load(holder);
    }
    return loaded;
}

template <bool (*Load)(TThumbData&)> void LoadPage(benchmark::State& state, bool cold) {
    TPage& page = Page();
    page.RemoveThumbnailFiles();
    if (!cold)
        LoadAll<LoadAndMeasure>(page); // writes the thumbnail files
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            page.RemoveThumbnailFiles();
            state.ResumeTiming();
        }
        if (LoadAll<Load>(page) != PageSize)
            state.SkipWithError("a picture did not load");
    }
    state.counters["source_MB"] = double(page.SourceBytes) / 1e6;
}

void PageLoadCold(benchmark::State& state) {
    LoadPage<LoadAndMeasure>(state, true);
}
void PageLoadFullDecode(benchmark::State& state) {
    LoadPage<LoadThumbnailFullDecode>(state, true);
}
void PageLoadWarm(benchmark::State& state) {
    LoadPage<LoadAndMeasure>(state, false);
}

} // namespace

BENCHMARK(PageLoadCold)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(PageLoadFullDecode)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(PageLoadWarm)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

BENCHMARK_MAIN();
