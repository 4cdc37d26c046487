// The helper threads behind the preview and the thumbnails: a request made stale before it
// begins never runs, the answer of one made stale while it runs is dropped, the newest is
// delivered, and the worker's end waits for the job under way.
#include "ui/NewestRequestWorker.h"

#include <QTest>
#include <atomic>
#include <latch>
#include <memory>
#include <thread>

class NewestRequestWorkerTest : public QObject {
    Q_OBJECT
private slots:
    void onlyTheNewestRequestIsRunAndDelivered() {
        std::latch firstBegun(1);
        std::latch release(1);
        std::atomic<int> made{0};
        std::atomic<uint64_t> delivered{0};
        TNewestRequestWorker worker(1);
        // The first job holds the only thread; the second waits behind it.
        worker.Run(
            [&](uint64_t ticket) {
                firstBegun.count_down();
                release.wait();
                ++made;
                return ticket;
            },
            [&](uint64_t ticket) { delivered = ticket; });
        firstBegun.wait();
        worker.Run(
            [&](uint64_t ticket) {
                ++made;
                return ticket;
            },
            [&](uint64_t ticket) { delivered = ticket; });
        worker.StartOver();
        worker.Run(
            [&](uint64_t ticket) {
                ++made;
                return ticket;
            },
            [&](uint64_t ticket) { delivered = ticket; });
        release.count_down();
        QVERIFY(worker.WaitForDone(10'000));
        // The running job finished but its answer went; the queued one never ran.
        QCOMPARE(made.load(), 2);
        QCOMPARE(delivered.load(), worker.Ticket());
    }

    void endingWaitsForTheJobUnderWay() {
        auto finished = std::make_shared<std::atomic<bool>>(false);
        std::latch begun(1);
        {
            TNewestRequestWorker worker(1);
            worker.Run(
                [&, finished](uint64_t) {
                    begun.count_down();
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    *finished = true;
                    return 0;
                },
                [](int) { QFAIL("a job of a worker that ended delivered"); });
            begun.wait();
        }
        QVERIFY(finished->load());
    }
};

QTEST_GUILESS_MAIN(NewestRequestWorkerTest)
#include "NewestRequestWorkerTest.moc"
