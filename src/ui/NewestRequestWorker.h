#pragma once
// Helper threads for work whose answer only matters while it is the newest: the preview's
// decoded picture, the thumbnails of the page on show. Each request carries the ticket that
// was current when it was made. StartOver makes every earlier request stale: one that has
// not begun is not run, and the answer of one under way is dropped, so a picture the window
// no longer shows never reaches it. The jobs get their own copies of what they need and
// hand back plain values; they never touch a widget.
#include <QThreadPool>
#include <atomic>
#include <cstdint>
#include <utility>

class TNewestRequestWorker {
public:
    explicit TNewestRequestWorker(int threads);
    // Makes every request stale and waits for the running ones, so that no job outlives
    // its owner.
    ~TNewestRequestWorker();
    TNewestRequestWorker(const TNewestRequestWorker&) = delete;
    TNewestRequestWorker& operator=(const TNewestRequestWorker&) = delete;

    // Runs make(ticket) on a helper thread with the current ticket, then deliver(answer)
    // on the same thread, each only while the ticket is still current.
    template <typename Make, typename Deliver> void Run(Make make, Deliver deliver) {
        const uint64_t ticket = Ticket_.load();
        Pool_.start([this, ticket, make = std::move(make), deliver = std::move(deliver)] {
            if (!IsCurrent(ticket))
                return;
            auto answer = make(ticket);
            if (IsCurrent(ticket))
                deliver(std::move(answer));
        });
    }
    // Makes every earlier request stale and drops those that have not begun.
    void StartOver();
    uint64_t Ticket() const { return Ticket_.load(); }
    bool IsCurrent(uint64_t ticket) const { return ticket == Ticket_.load(); }
    // Waits until no request is queued or running; false when the time ran out.
    bool WaitForDone(int msecs = -1);

private:
    QThreadPool Pool_;
    std::atomic<uint64_t> Ticket_{1};
};
