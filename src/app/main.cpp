// Kestra's entry point: the start-up sequence, then the message loop.
#include "core/CommandLine.h"
#include "core/DataLocation.h"
#include "core/DebugTrace.h"
#include "core/Globals.h"
#include "core/InstanceLock.h"
#include "database/CatalogCopy.h"
#include "database/ExportCommand.h"
#include "ui/MainForm.h"
#include "ui/QuitSignals.h"
#include "ui/StartUp.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <curl/curl.h>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {
// Exceptions that escape an event handler are written to the debug trace and the loop
// goes on, so one failing command never ends the program.
class TKestraApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            KESTRA_TRACE(error.what());
        }
        return false;
    }
};
} // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // An export for scripts: no window, no lock, the catalog only read.
    if (IsExportCommand(arguments)) {
        // The framework without a display: it tells the program's folder, which decides
        // where the catalog lies, whatever the current folder.
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("kestra"));
        return RunExportCommand(arguments, std::cout, std::cerr);
    }
    // A whole catalog copied between a file and a server, also without a window.
    if (IsCopyCatalogCommand(arguments)) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("kestra"));
        return RunCopyCatalogCommand(arguments, std::cout, std::cerr);
    }
    // "--version" and "--help" answer before anything needs a display.
    const int answered = AnswerCommandLine({argv + 1, argv + argc}, std::cout, std::cerr);
    if (answered != NoExit)
        return answered;
    // The name behind the user's folders (~/.config/kestra, ~/.local/share/kestra) and
    // the desktop entry that the window belongs to.
    QCoreApplication::setApplicationName(QStringLiteral("kestra"));
    QGuiApplication::setDesktopFileName(QStringLiteral(KESTRA_APP_ID));
    // libcurl's global state is set up once, before any thread starts.
    curl_global_init(CURL_GLOBAL_ALL);
    // 1. The application framework; then the rest of the start-up up to the window.
    TKestraApplication app(argc, argv);
    // A request to end closes the windows as the user would.
    TQuitSignals quitSignals;
    if (!CheckDataLocation())
        return 1;
    // One Kestra per catalog and machine: a second one ends before it reads the database or
    // makes the user's folders of an installed program (only the options file's catalog is
    // read, to know which lock to take).
    const TLockPlace lockPlace = StartLockPlace();
    TInstanceLock instanceLock(lockPlace.Folder, lockPlace.FileName);
    if (!TakeInstanceLock(instanceLock))
        return 1;
    if (!RunStartUpSteps())
        return 1;

    int result = 0;
    // 8-9. The main window, then the message loop until "Exit" or the window closes.
    try {
        TMainForm mainForm;
        mainForm.show();
        ShowStartUpNotices(&mainForm);
        result = app.exec();
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
    }
    // Crawl threads and download workers are not waited for: the exit steps let the store
    // operations under way end and keep every later one out, fold the database into one
    // file, and the workers end with the process. Leaving without running static
    // destructors keeps the objects they share (options, counters, the pool) alive until
    // the very end.
    RunExitSteps(instanceLock);
    std::fflush(nullptr);
    std::_Exit(result);
}
