/*
 * A handler for SIGTERM, SIGINT and SIGHUP writes one byte into a socket pair; a socket notifier
 * on the read end calls Arrived on the window thread, which empties the pair and closes all
 * windows.
 */
#include "ui/QuitSignals.h"

#include "core/DebugTrace.h"

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// [0] is read by the window thread, [1] written by the handler.
int Pipe[2] = {-1, -1};

extern "C" void OnQuitSignal(int) {
    // Restoring errno keeps the write from changing it for the code the signal interrupted.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t ignored = ::write(Pipe[1], &byte, 1);
    errno = saved;
}
} // namespace

TQuitSignals::TQuitSignals(QObject* parent) : QObject(parent) {
    if (Pipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, Pipe) != 0) {
        KESTRA_TRACE("no pipe for the quit signals");
        Pipe[0] = Pipe[1] = -1;
        return;
    }
    Notifier_ = new QSocketNotifier(Pipe[0], QSocketNotifier::Read, this);
    connect(Notifier_, &QSocketNotifier::activated, this, &TQuitSignals::Arrived);
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

TQuitSignals::~TQuitSignals() = default;

void TQuitSignals::Arrived() {
    char bytes[16];
    // Reading until the non-blocking end is empty turns several signals into one close.
    while (::read(Pipe[0], bytes, sizeof bytes) > 0) {
    }
    QApplication::closeAllWindows();
}
