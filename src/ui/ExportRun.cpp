/*
 * Runs one export on a helper thread and shows its progress. Start creates the object as a child
 * of the window, so it is destroyed with it if it has not ended first. The helper's progress
 * callback stores done and total in atomics, and a 100 ms timer turns them into the dialog's
 * value. The callback's return value carries Stop_ back to the helper. The outcome is queued to
 * Finish, which reports the result, emits Ended and deletes the object.
 */
#include "ui/ExportRun.h"

#include "ui/AppMessageBox.h"

#include <QDir>
#include <QMetaObject>
#include <QProgressDialog>
#include <QTimer>

TExportRun* TExportRun::Start(QWidget* window, const TExportRequest& request) {
    return new TExportRun(window, request);
}

TExportRun::TExportRun(QWidget* window, const TExportRequest& request)
    : QObject(window), Window_(window), Request_(request) {
    // The dialog's range is 0 to 1000, so progress is shown in thousandths.
    Progress_ = new QProgressDialog(tr("Exporting..."), tr("Stop"), 0, 1000, window);
    Progress_->setObjectName("dlgExportProgress");
    Progress_->setWindowTitle(tr("Export"));
    Progress_->setWindowModality(Qt::WindowModal);
    Progress_->setMinimumDuration(300);
    // The dialog neither closes nor resets when it reaches its maximum; Finish closes it.
    Progress_->setAutoClose(false);
    Progress_->setAutoReset(false);
    connect(Progress_, &QProgressDialog::canceled, this, [this] { Stop_ = true; });
    // The helper reports through atomics; the window reads them a few times a second
    // instead of receiving an event per picture.
    Timer_ = new QTimer(this);
    connect(Timer_, &QTimer::timeout, this, &TExportRun::ShowProgress);
    Timer_->start(100);
    Worker_.Run(
        [this](uint64_t) {
            return ExportToFolder(Request_, [this](int done, int total) {
                Done_ = done;
                Total_ = total;
                // Returning false asks ExportToFolder to stop.
                return !Stop_.load();
            });
        },
        [this](const TExportOutcome& outcome) {
            QMetaObject::invokeMethod(
                this, [this, outcome] { Finish(outcome); }, Qt::QueuedConnection);
        });
}

TExportRun::~TExportRun() {
    // The helper's next progress callback then returns false; Worker_, destroyed after this body,
    // waits for it.
    Stop_ = true;
}

void TExportRun::ShowProgress() {
    // The total is at least 1, which avoids dividing by zero, and done is capped at total. Done 30
    // of 120 gives 1000 * 30 / 120 = 250.
    const int total = std::max(1, Total_.load());
    Progress_->setValue(int(1000LL * std::min(Done_.load(), total) / total));
}

void TExportRun::Finish(const TExportOutcome& outcome) {
    Timer_->stop();
    Progress_->close();
    Progress_->deleteLater();
    const QString folder = QDir::toNativeSeparators(QString::fromStdString(Request_.Folder));
    if (outcome.Stopped)
        AppMessage.Information(Window_, tr("The export was stopped; the files written whole "
                                           "before are kept in %1.")
                                            .arg(folder));
    else if (!outcome.Problem.empty())
        AppMessage.Error(Window_,
                         tr("The export failed: %1.").arg(QString::fromStdString(outcome.Problem)));
    else
        AppMessage.Information(
            Window_, tr("Exported %n picture(s) into %1.", "", outcome.Pictures).arg(folder),
            false);
    emit Ended(outcome);
    deleteLater();
}
