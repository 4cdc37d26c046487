/*
 * Opens a target through the desktop, unless a replacement runner has been set, which then
 * receives the target instead.
 */
#include "ui/ShellOpen.h"

#include "core/DebugTrace.h"
#include "desktop/ShellUtil.h"

#include <QWidget>

namespace {
// One runner for the whole program, created on first use.
TShellOpenRunner& Runner() {
    static TShellOpenRunner runner;
    return runner;
}
} // namespace

void SetShellOpenRunner(TShellOpenRunner runner) {
    Runner() = std::move(runner);
}

void ShellOpen(QWidget* owner, const std::string& target) {
    // An empty target or a missing owner opens nothing, not even through the runner.
    if (target.empty() || !owner)
        return;
    if (Runner())
        return Runner()(target);
    try {
        TShellUtil(owner->window()->winId(), target).Open(); // a failure shows nothing
    } catch (const std::exception& error) {
        // Errors are only traced; the caller is told nothing.
        KESTRA_TRACE(error.what());
    }
}
