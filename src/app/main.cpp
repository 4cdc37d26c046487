// Kestra's entry point: the start-up sequence, then the message loop.
#include "core/DebugTrace.h"
#include "core/Globals.h"
#include "imaging/Graphic.h"
#include "ui/DialogHooks.h"
#include "ui/FilterPanel.h"
#include "ui/MainForm.h"
#include "ui/PictureCommands.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <curl/curl.h>
#include <exception>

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
    // libcurl's global state is set up once, before any thread starts.
    curl_global_init(CURL_GLOBAL_ALL);
    // 1. The application framework, then the random generator from the clock.
    TKestraApplication app(argc, argv);
    SeedRandom();
    InitScreenColorDepth();
    // 2-3. The options; an empty storage folder means the program's folder.
    LoadOptions();
    if (IniOptions.Dir.Empty())
        IniOptions.Dir = ProgramDir();
    // 4-7. RunningSearches, the download pool, DownloadedPicIds and AppMessage are
    // process-wide objects that exist, empty, from here on.

    // The search and options dialogs and the viewer behind the window's commands.
    InstallDialogHooks();
    // The picture commands and the filter panel.
    InstallPictureCommands();
    InstallFilterPanel();

    int result = 0;
    // 8-9. The main window, then the message loop until "Exit" or the window closes.
    try {
        TMainForm mainForm;
        mainForm.show();
        result = app.exec();
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
    }
    // Nothing waits for crawl threads or download workers: they end with the process.
    // Leaving without running static destructors keeps the objects they share (options,
    // counters, the pool) alive until the very end.
    std::fflush(nullptr);
    std::_Exit(result);
}
