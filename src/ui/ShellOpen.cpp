#include "ui/ShellOpen.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

namespace {
TShellOpenRunner& Runner() {
    static TShellOpenRunner runner;
    return runner;
}
} // namespace

void SetShellOpenRunner(TShellOpenRunner runner) {
    Runner() = std::move(runner);
}

void ShellOpen(QWidget*, const std::string& target) {
    if (target.empty())
        return;
    if (Runner())
        return Runner()(target);
    const QString text = QString::fromStdString(target);
    // Paths open as local files; anything with a scheme as the address it is.
    const QUrl url = QDir::isAbsolutePath(text) ? QUrl::fromLocalFile(text) : QUrl(text);
    QDesktopServices::openUrl(url); // a failure shows nothing
}
