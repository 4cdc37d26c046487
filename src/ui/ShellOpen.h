#pragma once
// Hands a file, folder or web address to the desktop's "open" action, with the window as
// owner. Tests replace the runner to see what would be opened.
#include <functional>
#include <string>

class QWidget;

void ShellOpen(QWidget* owner, const std::string& target);

using TShellOpenRunner = std::function<void(const std::string& target)>;
// An empty function restores the desktop.
void SetShellOpenRunner(TShellOpenRunner runner);
