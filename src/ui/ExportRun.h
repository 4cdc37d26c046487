#pragma once
// One export under way: ExportToFolder on a helper thread while a progress dialog shows how
// far it is and can stop it; the window goes on meanwhile. At the end the dialog goes and a
// message says what was written, that the export was stopped, or why it failed. Closing
// the window stops the export and waits for the helper.
#include "database/ExportFolder.h"
#include "ui/NewestRequestWorker.h"

#include <QObject>
#include <atomic>

class QProgressDialog;
class QTimer;
class QWidget;

class TExportRun : public QObject {
    Q_OBJECT
public:
    // Starts the export; the object deletes itself when it has ended.
    static TExportRun* Start(QWidget* window, const TExportRequest& request);
    ~TExportRun() override;

    QProgressDialog* Progress() const { return Progress_; }

signals:
    // The export ended: done (every file whole), stopped or failed.
    void Ended(const TExportOutcome& outcome);

private:
    TExportRun(QWidget* window, const TExportRequest& request);
    void ShowProgress();
    void Finish(const TExportOutcome& outcome);

    QWidget* Window_;
    TExportRequest Request_;
    QProgressDialog* Progress_ = nullptr;
    QTimer* Timer_ = nullptr;
    // Written by the helper, read by the window's timer; Stop_ the other way.
    std::atomic<int> Done_{0};
    std::atomic<int> Total_{1};
    std::atomic<bool> Stop_{false};
    // Last: it ends (and waits for the helper) before the atomics the helper uses go.
    TNewestRequestWorker Worker_{1};
};
