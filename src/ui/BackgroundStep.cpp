#include "ui/BackgroundStep.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <limits>
#include <memory>

namespace {
constexpr int ProgressRange = 1000;
constexpr int RefreshMs = 50;

// A progress dialog that stays until the step ends: Escape and the close button ask for a
// cancel (when there is one) instead of hiding the dialog, which would let input reach the
// window while the step still runs.
class TStepDialog : public QProgressDialog {
public:
    TStepDialog(QWidget* owner, bool cancellable)
        : QProgressDialog(owner), Cancellable_(cancellable) {}
    void reject() override {
        if (Cancellable_)
            emit canceled();
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        reject();
    }

private:
    bool Cancellable_;
};
} // namespace

TBackgroundStep::TBackgroundStep(QWidget* owner, const QString& label, bool cancellable)
    : Dialog_(new TStepDialog(owner, cancellable)) {
    Dialog_->setObjectName("dlgBackgroundStep");
    Dialog_->setWindowTitle(owner ? owner->window()->windowTitle() : QString());
    Dialog_->setWindowModality(Qt::ApplicationModal);
    Dialog_->setLabelText(label);
    // The dialog is shown by Run, never by itself, and stays up until the step ends.
    Dialog_->setAutoClose(false);
    Dialog_->setAutoReset(false);
    Dialog_->setMinimumDuration(std::numeric_limits<int>::max());
    Dialog_->setBar(new QProgressBar);
    Dialog_->setRange(0, 0);
    if (cancellable)
        Dialog_->setCancelButtonText(QProgressDialog::tr("Cancel"));
    else
        Dialog_->setCancelButton(nullptr);
    // A cancel is only asked for: the dialog stays until the step has taken it back.
    QObject::disconnect(Dialog_, &QProgressDialog::canceled, Dialog_, &QProgressDialog::cancel);
    QObject::connect(Dialog_, &QProgressDialog::canceled, [this] { AskCancel(); });
    Dialog_->hide();
}

TBackgroundStep::~TBackgroundStep() {
    delete Dialog_;
}

void TBackgroundStep::AskCancel() {
    if (CancelAsked_.exchange(true))
        return;
    Dialog_->setLabelText(QProgressDialog::tr("Cancelling..."));
    if (auto* button = Dialog_->findChild<QPushButton*>())
        button->setEnabled(false);
}

// The bar is set directly: QProgressDialog::setValue runs the event loop of a modal dialog.
void TBackgroundStep::ShowProgress() {
    const int permille = Progress_.load();
    auto* bar = Dialog_->findChild<QProgressBar*>();
    if (permille < 0 || !bar)
        return;
    if (bar->maximum() != ProgressRange)
        bar->setRange(0, ProgressRange);
    bar->setValue(std::min(permille, ProgressRange));
}

void TBackgroundStep::Run(const std::function<void()>& step) {
    std::unique_ptr<QThread> thread(QThread::create(step));
    QEventLoop loop;
    bool ended = false;
    QObject::connect(thread.get(), &QThread::finished, &loop, [&] {
        ended = true;
        loop.quit();
    });
    QTimer refresh;
    QObject::connect(&refresh, &QTimer::timeout, [this] { ShowProgress(); });
    refresh.start(RefreshMs);
    QTimer::singleShot(ShowAfterMs, &loop, [&] { loop.quit(); });
    ++Running_;
    thread->start();
    // First the window goes on without input; a step still running then gets its dialog.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!ended) {
        ShowProgress();
        Dialog_->show();
        loop.exec();
    }
    // The loop also ends when the application quits: the step still ends first.
    thread->wait();
    --Running_;
    Dialog_->hide();
}
