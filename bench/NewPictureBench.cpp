// Storing the pictures of a fast harvest under new identifiers. The records are found
// within a given span of clock time (one minute: the window of identifiers moves by about
// 280 values meanwhile, so most of 100,000 pictures find it full) and stored with
// StoreNewPicture in a real database file, by one crawl thread or two at once.
//
//     cmake --build build --target NewPictureBench
//     build/bench/NewPictureBench
//
// Counters: stored (must equal records; the run fails otherwise), below (pictures that
// found the window full after every draw and went below it) and us/record, the wall-clock
// time per record. InsertFreeIds stores as many records under identifiers known to be free
// (one connection per record, as every store operation opens its own): the floor to
// compare with. As in the program, the window's connection stays open meanwhile: without
// one, every new connection reads the whole write-ahead log again.
#include "TestDatabase.h"
#include "WindowConnection.h"
#include "core/DateTime.h"
#include "core/Globals.h"
#include "database/NewPictureStore.h"
#include "database/PictureStore.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {
const TDateTime HarvestStart = EncodeDateTime(2026, 6, 1, 12);

TPictureInfo FoundPicture(int index) {
    TPictureInfo record;
    record.SearchId = 1;
    record.SrcPicUrl = "http://pics.example.com/a/p" + std::to_string(index) + ".jpg";
    record.ThumbUrl = "http://thumbs.example.com/t?id=" + std::to_string(index);
    record.SrcPicWidth = 800;
    record.SrcPicHeight = 600;
    record.SettleStoredValues();
    return record;
}

// Arguments: records, threads, seconds of clock time over which the records are found.
void StoreFoundPictures(benchmark::State& state) {
    const int records = int(state.range(0)), threads = int(state.range(1));
    const double span = double(state.range(2)) / 86400.0;
    for (auto _ : state) {
        state.PauseTiming();
        TTestDatabase db;
        TWindowConnection window;
        std::atomic<int> stored{0}, below{0};
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> running;
        for (int thread = 0; thread < threads; ++thread)
            running.emplace_back([&, thread] {
                // The threads take turns through the records, as two engines' crawls would.
                for (int index = thread; index < records; index += threads) {
                    const TDateTime foundAt = HarvestStart + span * index / records;
                    TPictureInfo record = FoundPicture(index);
                    if (StoreNewPicture(record, foundAt) != TInsertResult::Inserted)
                        continue;
                    ++stored;
                    const uint32_t above =
                        uint32_t(record.PictureId) - uint32_t(PictureIdAt(foundAt, 0));
                    below += above >= uint32_t(PictureIdSpread);
                }
            });
        for (std::thread& thread : running)
            thread.join();
        std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        state.PauseTiming();
        state.counters["stored"] = stored.load();
        state.counters["below"] = below.load();
        state.counters["us/record"] = seconds.count() * 1e6 / records;
        if (stored != records || db.QueryInt("select count(*) from Picture") != records)
            state.SkipWithError("not every record was stored");
        state.ResumeTiming();
    }
}

// Arguments: records.
void InsertFreeIds(benchmark::State& state) {
    const int records = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        TTestDatabase db;
        TWindowConnection window;
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        for (int index = 0; index < records; ++index) {
            TPictureInfo record = FoundPicture(index);
            record.PictureId = PictureIdAt(HarvestStart, 0) - index;
            benchmark::DoNotOptimize(InsertPicture(record));
        }
        std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        state.counters["us/record"] = seconds.count() * 1e6 / records;
    }
}
} // namespace

BENCHMARK(StoreFoundPictures)
    ->ArgNames({"records", "threads", "seconds"})
    ->Args({20000, 1, 10})
    ->Args({100000, 1, 60})
    ->Args({100000, 2, 60})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(InsertFreeIds)
    ->ArgName("records")
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    SeedRandom();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
