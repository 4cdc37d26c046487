#pragma once
// Watches a shared catalog for what other programs change, so that the window shows their
// searches and pictures without a restart.
//
// Every few seconds a helper thread reads the catalog's change mark (CatalogChangeStore.h):
// one small query, never on the window thread, and never two at once (a slow server only
// makes the turns longer). When the catalog's mark differs from the one read before,
// CatalogChanged is emitted on the window thread, which reloads its search list the way it
// always does; when the shown search's mark differs along with it (another program wrote
// pictures there, not only this one), SearchChanged (its page). Each
// turn also lets the window look after its leases (Turn). On a catalog file nothing runs:
// only this program writes it.
#include "database/CatalogChangeStore.h"

#include <QObject>
#include <QTimer>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>

class TCatalogWatch : public QObject {
    Q_OBJECT
public:
    // intervalMs: the time between two reads; 0: the default interval.
    explicit TCatalogWatch(QObject* parent = nullptr, int intervalMs = 0);
    // The interval of the watches made from now on (3 s unless set); a test sets a short
    // one so that it waits for less.
    static void SetDefaultInterval(int ms);
    ~TCatalogWatch() override;

    // Starts watching when the catalog is a server's, with a first read at once (its mark
    // emits CatalogChanged: the window's lists were read before it). shownSearch: the
    // search whose pictures the window shows (0: none), asked on the window thread at each
    // turn.
    void Start(std::function<int()> shownSearch);

signals:
    void CatalogChanged();
    void SearchChanged();
    void Turn();
    // A read came back, whatever it found (after the two signals above).
    void MarkRead();

private:
    void Read();
    void Arrived(int searchId, const TChangeMark& mark, bool ok);

    QTimer Timer_;
    std::thread Reader_;
    std::atomic<bool> Reading_ = false;
    std::function<int()> ShownSearch_;
    std::optional<TChangeMark> Mark_;
    int MarkedSearch_ = 0;
    // Cleared when the object goes, so that a read ending then posts nothing.
    std::atomic<bool> Alive_ = true;
};
