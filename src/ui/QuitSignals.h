#pragma once
// A polite request to end (SIGTERM from the session at logout or from "kill", SIGINT from
// a terminal, SIGHUP when the terminal goes) closes the program's windows as the user
// would: the options are saved and the database is folded into one file on the way out,
// instead of the process dying where it stands.
//
// The handler only writes a byte into a pipe; the window thread reads it through a socket
// notifier and closes every top-level window (an open dialog or message box first), so
// the message loops end in order. The handlers stay installed for the life of the process.
#include <QObject>

class QSocketNotifier;

class TQuitSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; a second object in one process installs nothing.
    explicit TQuitSignals(QObject* parent = nullptr);
    ~TQuitSignals() override;

private:
    void Arrived();

    QSocketNotifier* Notifier_ = nullptr;
};
