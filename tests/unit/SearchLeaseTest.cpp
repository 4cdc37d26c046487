// Leases of running searches over both kinds of catalog: a lease is taken only when it is
// free, expired or already the taker's; renewing keeps it; an expired one passes on; the
// holder's renewal then learns it lost it; giving it back frees it at once.
#include "CatalogBackends.h"
#include "TestDatabase.h"
#include "core/MachineName.h"
#include "database/SearchLeaseStore.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
class SearchLease : public TCatalogBackendTest {};
KESTRA_CATALOG_BACKENDS(SearchLease);

const TLeaseHolder Here{"alpha", 100};
const TLeaseHolder There{"beta", 200};
constexpr int Search = 7;

bool Take(const TLeaseHolder& holder, double seconds) {
    TStoreResult<bool> taken = TakeSearchLease(Search, holder, seconds);
    EXPECT_TRUE(taken.Ok()) << taken.Error();
    return taken.ValueOr(false);
}

TEST_P(SearchLease, TakesOnlyAFreeExpiredOrOwnLease) {
    TTestDatabase db(GetParam());
    struct TCase {
        const char* What;
        TLeaseHolder Holder;
        double Seconds;
        bool Taken;
        TLeaseHolder HeldBy; // after the step
    };
    // Each step runs on what the steps before left.
    const TCase steps[] = {
        {"a free lease is taken", Here, 60, true, Here},
        {"a running one is refused", There, 60, false, Here},
        {"the same machine, another process, is refused", {"alpha", 101}, 60, false, Here},
        {"its holder renews it (and shortens it here)", Here, 0.3, true, Here},
    };
    for (const TCase& step : steps) {
        SCOPED_TRACE(step.What);
        EXPECT_EQ(Take(step.Holder, step.Seconds), step.Taken);
        auto lease = ReadSearchLease(Search);
        ASSERT_TRUE(lease.Ok() && lease->has_value());
        EXPECT_EQ((*lease)->Holder, step.HeldBy);
    }
    EXPECT_LE((*ReadSearchLease(Search))->SecondsLeft, 0.3);

    // Not renewed in time: no live lease is left, and another program takes it.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_FALSE(ReadSearchLease(Search)->has_value());
    EXPECT_TRUE(LiveSearchLeases()->empty());
    EXPECT_TRUE(Take(There, 60));
    EXPECT_EQ((*ReadSearchLease(Search))->Holder, There);
    EXPECT_EQ(db.QueryInt("select count(*) from SearchLease"), 1);

    // The former holder's renewal learns that it lost the search; the new holder's keeps it.
    auto lost = RenewSearchLeases({Search}, Here, 60);
    ASSERT_TRUE(lost.Ok()) << lost.Error();
    EXPECT_EQ(*lost, std::vector<int>{Search});
    EXPECT_TRUE(RenewSearchLeases({Search}, There, 60)->empty());

    // Only the holder gives it back; then it is free at once.
    EXPECT_TRUE(ReleaseSearchLease(Search, Here).Ok());
    EXPECT_FALSE(Take(Here, 60));
    EXPECT_TRUE(ReleaseSearchLease(Search, There).Ok());
    EXPECT_TRUE(Take(Here, 60));
}

TEST_P(SearchLease, ManyTakersAtOnceGiveOneHolder) {
    TTestDatabase db(GetParam());
    std::atomic<int> winners = 0;
    {
        std::vector<std::jthread> takers;
        for (int i = 0; i < 6; ++i)
            takers.emplace_back([&, i] {
                if (TakeSearchLease(Search, {"machine" + std::to_string(i), i}, 60).ValueOr(false))
                    ++winners;
            });
    }
    EXPECT_EQ(winners, 1);
    EXPECT_EQ(LiveSearchLeases()->size(), 1u);
}

TEST_P(SearchLease, GoesWithItsSearch) {
    TTestDatabase db(GetParam());
    TSearchInfo search;
    search.SearchId = Search;
    search.SearchName = "Birds";
    ASSERT_EQ(InsertSearch(search), TInsertResult::Inserted);
    ASSERT_TRUE(Take(Here, 60));
    ASSERT_TRUE(DeleteSearch(Search));
    EXPECT_EQ(db.QueryInt("select count(*) from SearchLease"), 0);
}

// A start drops the leases its machine's programs that died left behind, never those of a
// program of the same machine still running (another user's Kestra on the same catalog).
TEST_P(SearchLease, AStartDropsOnlyTheLeasesOfProgramsThatDied) {
    TTestDatabase db(GetParam());
    const pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    ASSERT_GT(dead, 0);
    waitpid(dead, nullptr, 0); // its id now names no process
    const TLeaseHolder died{MachineName(), dead};
    const TLeaseHolder alive{MachineName(), getppid()};
    ASSERT_TRUE(TakeSearchLease(1, died, 60).ValueOr(false));
    ASSERT_TRUE(TakeSearchLease(2, alive, 60).ValueOr(false));
    ASSERT_TRUE(TakeSearchLease(3, There, 60).ValueOr(false));
    ASSERT_TRUE(DropLeftoverLeases(MachineName()).Ok());
    EXPECT_FALSE(*ReadSearchLease(1));
    EXPECT_EQ((*ReadSearchLease(2))->Holder, alive);
    EXPECT_EQ((*ReadSearchLease(3))->Holder, There);
    // A catalog file has one program: every lease is left over.
    ASSERT_TRUE(DropLeftoverLeases("").Ok());
    EXPECT_EQ(db.QueryInt("select count(*) from SearchLease"), 0);
}
} // namespace
