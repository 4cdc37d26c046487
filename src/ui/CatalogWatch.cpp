#include "ui/CatalogWatch.h"

#include "core/CatalogLocation.h"

#include <QMetaObject>

namespace {
std::atomic<int> DefaultIntervalMs = 3000;
} // namespace

void TCatalogWatch::SetDefaultInterval(int ms) {
    DefaultIntervalMs = ms;
}

TCatalogWatch::TCatalogWatch(QObject* parent, int intervalMs) : QObject(parent) {
    Timer_.setInterval(intervalMs > 0 ? intervalMs : DefaultIntervalMs.load());
    connect(&Timer_, &QTimer::timeout, this, &TCatalogWatch::Read);
}

TCatalogWatch::~TCatalogWatch() {
    Alive_ = false;
    Timer_.stop();
    // At most one read, bounded by the connection's time-out.
    if (Reader_.joinable())
        Reader_.join();
}

void TCatalogWatch::Start(std::function<int()> shownSearch) {
    ShownSearch_ = std::move(shownSearch);
    if (!CurrentCatalog().IsServer())
        return;
    Timer_.start();
    Read();
}

void TCatalogWatch::Read() {
    emit Turn();
    if (Reading_.exchange(true))
        return;
    if (Reader_.joinable())
        Reader_.join(); // the last read has ended: Reading_ was clear
    // The destructor joins the thread, and a posted call dies with its object.
    const int searchId = ShownSearch_ ? ShownSearch_() : 0;
    Reader_ = std::thread([this, searchId] {
        TStoreResult<TChangeMark> read = ReadChangeMark(searchId);
        const bool ok = read.Ok();
        TChangeMark mark = read.ValueOr({});
        if (!Alive_)
            return;
        QMetaObject::invokeMethod(
            this, [this, searchId, mark = std::move(mark), ok] { Arrived(searchId, mark, ok); },
            Qt::QueuedConnection);
    });
}

void TCatalogWatch::Arrived(int searchId, const TChangeMark& mark, bool ok) {
    Reading_ = false;
    if (!ok)
        return; // the server did not answer this time; the next turn asks again
    // The window read its lists before the first mark: what another program wrote in
    // between shows only through a refresh at the first mark.
    const bool first = !Mark_;
    const bool catalog = first || mark.Catalog != Mark_->Catalog;
    // Pictures that only this program wrote (its crawls, its deletions) are on the page
    // already: the others' writes, read in the same snapshot, tell whether another program
    // took part. A search shown since the last read has no mark to compare with: the window
    // read its page when it was chosen, maybe before the others' writes, so it reads it again.
    const bool search =
        !first && catalog && (searchId != MarkedSearch_ || mark.Search != Mark_->Search);
    Mark_ = mark;
    MarkedSearch_ = searchId;
    if (catalog)
        emit CatalogChanged();
    if (search)
        emit SearchChanged();
    emit MarkRead();
}
