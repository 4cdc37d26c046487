#pragma once
// The size of each search's folder for the search list's tip. Walking a folder of thousands
// of pictures takes long, so it never runs on the window thread: asking for a size starts a
// walk on a helper thread (one per search at a time) and answers the size the last walk
// found, if any. When a walk ends, Measured tells the window, which may show the tip again
// with the new figure. Window thread only, except for the walks themselves.
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <map>
#include <optional>
#include <set>

class TSearchFolderSizes : public QObject {
    Q_OBJECT
public:
    explicit TSearchFolderSizes(QObject* parent = nullptr);
    // Waits for the walk under way.
    ~TSearchFolderSizes() override;

    // Bytes of every file below the folder of the search when last measured (0 for a
    // folder that does not exist), or nothing before the first walk has ended. Starts a
    // new walk unless one runs for the search.
    std::optional<long long> Size(int searchId, const QString& folder);
    // Waits until no walk is queued or running; false when the time ran out.
    bool WaitForDone(int msecs = -1);

    // While one lives, Size starts no walk: a tip shown again because a walk ended must
    // not start the next one, or a tip left standing would keep walking the folder.
    class TNoNewWalks {
    public:
        explicit TNoNewWalks(TSearchFolderSizes& sizes) : Sizes_(sizes) { ++Sizes_.NoWalks_; }
        ~TNoNewWalks() { --Sizes_.NoWalks_; }
        TNoNewWalks(const TNoNewWalks&) = delete;
        TNoNewWalks& operator=(const TNoNewWalks&) = delete;

    private:
        TSearchFolderSizes& Sizes_;
    };

signals:
    void Measured(int searchId);

private:
    void Store(int searchId, long long bytes);

    QThreadPool Pool_;
    std::map<int, long long> Sizes_;
    std::set<int> Walking_;
    int NoWalks_ = 0;
};
