// Kestra's entry point: the start-up sequence, then the message loop.
#include "core/DebugTrace.h"
#include "core/Globals.h"
#include "ui/MainForm.h"

#include <QApplication>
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
    TKestraApplication app(argc, argv);
    SeedRandom();
    LoadOptions();
    if (IniOptions.Dir.Empty())
        IniOptions.Dir = ProgramDir();

    int result = 0;
    try {
        TMainForm mainForm;
        mainForm.show();
        result = app.exec();
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
    }
    return result;
}
