/*
 * Runs MoveDir on a TBackgroundStep, feeding the step's progress bar in thousandths and turning a
 * Cancel click into a stop request, with an optional test hook called once per file.
 */
#include "ui/StorageMove.h"

#include "core/DebugTrace.h"
#include "ui/BackgroundStep.h"

#include <QObject>
#include <exception>
#include <string>

namespace {
std::function<void()>& StepHook() {
    static std::function<void()> hook;
    return hook;
}
} // namespace

void SetStorageMoveStepHook(std::function<void()> hook) {
    StepHook() = std::move(hook);
}

TMoveResult MoveStorageRootInBackground(QWidget* owner, const QString& oldRoot,
                                        const QString& newRoot) {
    TBackgroundStep step(owner, QObject::tr("Moving the pictures to %1...").arg(newRoot), true);
    const std::string from = oldRoot.toStdString();
    const std::string to = newRoot.toStdString();
    // Copied here, on the calling thread, so the moving thread calls its own copy rather than the
    // static one that SetStorageMoveStepHook may replace.
    const std::function<void()> hook = StepHook();
    TMoveResult result = TMoveResult::Failed;
    step.Run([&] {
        try {
            result = MoveDir(from, to, [&](uint64_t copied, uint64_t total) {
                if (hook)
                    hook();
                // Thousandths of the total: 250 of 1000 copied gives 250. A total of 0 shows 0
                // rather than dividing by zero.
                step.SetProgress(total > 0 ? int(copied * 1000 / total) : 0);
                return !step.CancelAsked();
            });
        } catch (const std::exception& error) {
            KESTRA_TRACE(error.what());
        }
    });
    return result;
}
