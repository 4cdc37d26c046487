// Storing newly found pictures when their identifiers collide: whatever the state of the
// window of identifiers at the moment of finding, and with two threads storing at once,
// every picture is stored, inside the window while it has room and right below it after.
#include "database/NewPictureStore.h"
#include "CatalogBackends.h"
#include "TestDatabase.h"
#include "WindowConnection.h"
#include "core/DateTime.h"
#include "core/Globals.h"
#include "database/PictureStore.h"

#include <climits>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {
// Where a value lies from the window's base, round the ring of identifiers: 0 to
// PictureIdSpread - 1 inside the window, negative below it.
int32_t OffsetFromBase(int32_t id, int32_t base) {
    return static_cast<int32_t>(static_cast<uint32_t>(id) - static_cast<uint32_t>(base));
}

// Pictures of an earlier harvest (search 999) at every step-th value from first to last.
void FillIds(const TTestDatabase& db, int64_t first, int64_t last, int step) {
    // A server's integer column takes no value past the largest int32: there the values
    // wrap round as the program's identifiers do.
    const std::string value = db.Kind() == TCatalogKind::PostgreSQL
                                  ? "cast((v + 2147483648) % 4294967296 - 2147483648 as integer)"
                                  : "v";
    db.Exec("insert into Picture (PictureId, SearchId) with recursive n(v) as (select cast(" +
            std::to_string(first) + " as bigint) union all select v + " + std::to_string(step) +
            " from n where v + " + std::to_string(step) + " <= " + std::to_string(last) +
            ") select " + value + ", 999 from n");
}

TPictureInfo FoundPicture(int thread, int index) {
    TPictureInfo record;
    record.SearchId = 7;
    record.SrcPicUrl =
        "http://pics.example.com/" + std::to_string(thread) + "/p" + std::to_string(index) + ".jpg";
    record.ThumbUrl = record.SrcPicUrl + "?thumb";
    record.SettleStoredValues();
    return record;
}

// The identifiers each thread stored, in the order it stored them.
std::vector<std::vector<int32_t>> StoreAtOnce(int threads, int records, TDateTime foundAt) {
    std::vector<std::vector<int32_t>> ids(threads);
    std::vector<std::thread> running;
    for (int thread = 0; thread < threads; ++thread)
        running.emplace_back([&, thread] {
            for (int index = 0; index < records; ++index) {
                TPictureInfo record = FoundPicture(thread, index);
                if (StoreNewPicture(record, foundAt) == TInsertResult::Inserted)
                    ids[thread].push_back(record.PictureId);
            }
        });
    for (std::thread& thread : running)
        thread.join();
    return ids;
}
} // namespace

class NewPictureStore : public TCatalogBackendTest {};
KESTRA_CATALOG_BACKENDS(NewPictureStore);

TEST_P(NewPictureStore, EveryFoundPictureIsStored) {
    enum TFill { Empty, HalfFull, Full };
    enum TExpect { InWindow, MostlyInWindow, BelowWindow };
    // Each case finds its pictures on a day of its own, far from the others, so that what
    // one case handed out below its window lies out of the next one's way.
    const TDateTime atWrap = 40000.0 + (2147483648.0 - 10) / 400000.0;
    struct Case {
        const char* Name;
        TDateTime FoundAt;
        TFill Fill;
        int TakenBelow; // values right below the window used by an earlier harvest
        int Threads;
        int Records; // per thread
        TExpect Expect;
    } cases[] = {
        {"window full where the identifiers wrap", atWrap, Full, 0, 1, 200, BelowWindow},
        {"empty catalog", EncodeDateTime(2030, 1, 1), Empty, 0, 1, 200, InWindow},
        {"window half full", EncodeDateTime(2031, 1, 1), HalfFull, 0, 1, 200, MostlyInWindow},
        {"window full", EncodeDateTime(2032, 1, 1), Full, 0, 1, 200, BelowWindow},
        {"window full, below it an earlier harvest with a deleted picture",
         EncodeDateTime(2033, 1, 1), Full, 100, 1, 200, BelowWindow},
        {"two threads, window half full", EncodeDateTime(2034, 1, 1), HalfFull, 0, 2, 300,
         MostlyInWindow},
        {"two threads, window full", EncodeDateTime(2035, 1, 1), Full, 0, 2, 200, BelowWindow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TTestDatabase db(GetParam());
        TWindowConnection window;
        const int32_t base = PictureIdAt(c.FoundAt, 0);
        if (c.Fill != Empty)
            FillIds(db, base, int64_t(base) + PictureIdSpread - 1, c.Fill == Full ? 1 : 2);
        if (c.TakenBelow > 0) {
            FillIds(db, int64_t(base) - c.TakenBelow, int64_t(base) - 1, 1);
            db.Exec("delete from Picture where PictureId = " + std::to_string(base - 50));
        }
        const long long before = db.QueryInt("select count(*) from Picture");

        std::vector<std::vector<int32_t>> ids = StoreAtOnce(c.Threads, c.Records, c.FoundAt);

        const int total = c.Threads * c.Records;
        EXPECT_EQ(db.QueryInt("select count(*) from Picture"), before + total);
        std::map<int32_t, std::string> storedUrls;
        for (const TPictureInfoPtr& stored : GetSearchPictures(7))
            storedUrls[stored->PictureId] = stored->SrcPicUrl;
        int inWindow = 0;
        for (int thread = 0; thread < c.Threads; ++thread) {
            ASSERT_EQ(ids[thread].size(), size_t(c.Records));
            for (int index = 0; index < c.Records; ++index) {
                const int32_t id = ids[thread][index];
                EXPECT_EQ(storedUrls[id], FoundPicture(thread, index).SrcPicUrl) << id;
                const int32_t offset = OffsetFromBase(id, base);
                inWindow += offset >= 0 && offset < PictureIdSpread;
                // Below the window only the nearest free values are taken; the hole a
                // deleted picture left stays free.
                EXPECT_GE(offset, -c.TakenBelow - total) << id;
                if (offset < 0) {
                    EXPECT_LT(offset, -c.TakenBelow) << id;
                }
                // One thread's pictures below the window get ever smaller identifiers.
                if (offset < 0 && index > 0 && OffsetFromBase(ids[thread][index - 1], base) < 0) {
                    EXPECT_LT(OffsetFromBase(id, ids[thread][index - 1]), 0) << id;
                }
            }
        }
        if (c.Expect == InWindow) {
            EXPECT_EQ(inWindow, total);
        } else if (c.Expect == MostlyInWindow) { // all 8 draws miss once in 256
            EXPECT_GE(inWindow, total * 9 / 10);
        } else {
            EXPECT_EQ(inWindow, 0);
        }
    }
}
