#pragma once
// The long step of a command (moving the storage folder, compacting the database) run on a
// thread of its own while the window's event loop goes on: the window keeps painting, its
// timers run and worker messages arrive. User input waits for the first moments; a step
// that takes longer then shows a modal progress dialog, so no other command can start
// underneath it. A step that ends at once shows nothing.
//
// Run returns when the step has ended, so a command reads like the plain call it replaces.
// The step must not touch widgets: it reports its progress and reads a cancel request
// through the members marked thread-safe.
#include <QString>
#include <atomic>
#include <functional>

class QProgressDialog;
class QWidget;

class TBackgroundStep {
public:
    // The dialog says label over owner; with cancellable it has a Cancel button (closing
    // it cancels too), otherwise it cannot be closed until the step ends.
    TBackgroundStep(QWidget* owner, const QString& label, bool cancellable);
    ~TBackgroundStep();
    TBackgroundStep(const TBackgroundStep&) = delete;
    TBackgroundStep& operator=(const TBackgroundStep&) = delete;

    // Runs step on a new thread and returns when it has ended, with the event loop running
    // meanwhile. Even when the application is asked to quit, it returns only then.
    void Run(const std::function<void()>& step);

    // Thread-safe. Progress in thousandths; until the first report the dialog shows a busy
    // bar.
    void SetProgress(int permille) { Progress_.store(permille); }
    // Thread-safe. True once the user pressed Cancel or closed the dialog.
    bool CancelAsked() const { return CancelAsked_.load(); }

    // True while a step runs (window thread): the window keeps worker messages until then,
    // since handling them may touch what the step works on (the store, the storage folder).
    static bool AnyRunning() { return Running_ > 0; }

    // The dialog, hidden until the step has taken ShowAfterMs; tests drive it.
    QProgressDialog* Dialog() const { return Dialog_; }
    static constexpr int ShowAfterMs = 400;

private:
    void AskCancel();
    void ShowProgress();

    static inline int Running_ = 0;
    QProgressDialog* Dialog_;
    std::atomic<int> Progress_{-1};
    std::atomic<bool> CancelAsked_{false};
};
