#include "database/NewPictureStore.h"

#include "core/DebugTrace.h"
#include "core/Globals.h"
#include "database/HeldAddressStore.h"
#include "database/PictureStore.h"
#include "database/ProvenanceStore.h"
#include "database/Statement.h"
#include "database/StoreCall.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <optional>
#include <string>

namespace {
// Tries below the window before a picture is given up. Each taken value there was taken by
// another thread in the meantime, so the limit only guards against a store that misleads.
constexpr int BelowTries = 100;

// Identifiers fall round a ring of 2^32 values, from the smallest int32 on to the largest;
// the depth of a value is how many steps it lies below the window's top.
struct TIdWindow {
    uint32_t Top;

    uint32_t Depth(int32_t id) const { return Top - static_cast<uint32_t>(id); }
    int32_t AtDepth(uint32_t depth) const { return static_cast<int32_t>(Top - depth); }
};

TIdWindow WindowAt(TDateTime foundAt) {
    return {static_cast<uint32_t>(PictureIdAt(foundAt, 0)) + (PictureIdSpread - 1)};
}

// The depths below the window that are looked at.
constexpr uint32_t FirstBelow = PictureIdSpread;
constexpr uint32_t LastLooked = PictureIdSpread - 1 + PictureIdReach;

// The lowest value this run has handed out below a window.
std::mutex BelowMutex;
std::optional<int32_t> LastBelow;

// The smallest PictureId in use from low to high (in int32 order), read with the key.
std::optional<int32_t> SmallestInUse(TConnection& connection, int32_t low, int32_t high) {
    const std::optional<QVariant> id =
        TStatement(connection, "select PictureId from Picture where PictureId between :Low and "
                               ":High order by PictureId limit 1")
            .Run({{":Low", low}, {":High", high}})
            .NextValue();
    if (!id)
        return std::nullopt;
    return id->toInt();
}

// The depth of the lowest identifier in use below the window, within the reach.
std::optional<uint32_t> DeepestInUse(TConnection& connection, const TIdWindow& window) {
    const int32_t low = window.AtDepth(LastLooked), high = window.AtDepth(FirstBelow);
    std::optional<int32_t> found;
    if (low <= high) {
        found = SmallestInUse(connection, low, high);
    } else { // the range passes from the largest int32 round to the smallest
        found = SmallestInUse(connection, low, INT32_MAX);
        if (!found)
            found = SmallestInUse(connection, INT32_MIN, high);
    }
    if (!found)
        return std::nullopt;
    return window.Depth(*found);
}

// The next value to try below the window: under the lowest in use there and under the
// last one this run handed out, so that holes left by deleted pictures stay unused.
int32_t NextBelow(TConnection& connection, const TIdWindow& window) {
    uint32_t depth = FirstBelow;
    if (std::optional<uint32_t> inUse = DeepestInUse(connection, window))
        depth = std::max(depth, *inUse + 1);
    std::lock_guard lock(BelowMutex);
    if (LastBelow && window.Depth(*LastBelow) <= LastLooked)
        depth = std::max(depth, window.Depth(*LastBelow) + 1);
    LastBelow = window.AtDepth(depth);
    return *LastBelow;
}

// Inserts the record under the first identifier next gives that is free, trying tries
// of them; next may pass one over (nullopt) as a try. IdTaken when every try was taken.
TInsertResult InsertUnderFirstFree(TConnection& connection, TPictureInfo& record, int tries,
                                   const std::function<std::optional<int32_t>()>& next) {
    for (int attempt = 0; attempt < tries; ++attempt) {
        const std::optional<int32_t> id = next();
        if (!id)
            continue;
        record.PictureId = *id;
        TInsertResult result = InsertPicture(connection, record);
        if (result != TInsertResult::IdTaken)
            return result;
    }
    return TInsertResult::IdTaken;
}

TInsertResult StoreBelowWindow(TConnection& connection, TPictureInfo& record, TDateTime foundAt) {
    const TIdWindow window = WindowAt(foundAt);
    const TInsertResult result = StoreCall(connection, [&](TConnection& on) {
                                     return InsertUnderFirstFree(on, record, BelowTries, [&] {
                                         return NextBelow(on, window);
                                     });
                                 }).ValueOr(TInsertResult::Failed);
    if (result == TInsertResult::IdTaken)
        KESTRA_TRACE("no free PictureId below the window after " + std::to_string(BelowTries) +
                     " tries");
    return result;
}

TInsertResult StoreOn(TConnection& connection, TPictureInfo& record, TDateTime foundAt,
                      const std::function<int32_t()>& draw) {
    const TInsertResult result =
        StoreCall(connection, [&](TConnection& on) {
            // A refused insert takes the write lock and costs about six keyed reads,
            // so a drawn value is looked up first; the insert still decides when
            // another thread takes it in the meantime.
            TStatement taken(on, "select 1 from Picture where PictureId = :Id");
            auto drawFree = [&]() -> std::optional<int32_t> {
                const int32_t id =
                    draw ? draw() : PictureIdAt(foundAt, RandomInt(0, PictureIdSpread - 1));
                const bool inUse = taken.Run({{":Id", id}}).Next();
                taken.Finish(); // no read stays open across the insert
                return inUse ? std::nullopt : std::optional<int32_t>(id);
            };
            return InsertUnderFirstFree(on, record, PictureIdDraws, drawFree);
        }).ValueOr(TInsertResult::Failed);
    if (result != TInsertResult::IdTaken)
        return result;
    return StoreBelowWindow(connection, record, foundAt);
}
} // namespace

TInsertResult StoreNewPicture(TPictureInfo& record, TDateTime foundAt,
                              const std::function<int32_t()>& draw) {
    TConnection connection; // a failure to open shows as Failed at the first statement
    return StoreOn(connection, record, foundAt, draw);
}

std::vector<TNewPictureOutcome> StoreNewPictures(const std::vector<TPictureInfoPtr>& records,
                                                 TDateTime foundAt, bool passOverHeld,
                                                 const std::function<int32_t()>& draw) {
    std::vector<TNewPictureOutcome> outcome(records.size(), TNewPictureOutcome::Failed);
    if (records.empty())
        return outcome;
    TConnection connection;
    const TStoreStatus committed = StoreCall(connection, [&](TConnection& on) {
        on.BeginImmediate();
        for (size_t i = 0; i < records.size(); ++i) {
            TPictureInfo& record = *records[i];
            // The write lock is held: no other crawl can enter the address in between.
            const bool newAddress = HoldAddress(on, record.SearchId, record.SrcPicUrl);
            if (!newAddress && passOverHeld) {
                outcome[i] = TNewPictureOutcome::Held;
                continue;
            }
            // A refused insert fails its statement only; the transaction goes on.
            if (StoreOn(on, record, foundAt, draw) != TInsertResult::Inserted)
                continue;
            outcome[i] = TNewPictureOutcome::Stored;
            if (!record.Provenance.IsEmpty())
                StoreProvenance(on, record.PictureId, record.Provenance);
        }
        on.Commit();
    });
    if (!committed.Ok()) {
        connection.Rollback();
        outcome.assign(records.size(), TNewPictureOutcome::Failed);
    }
    return outcome;
}
