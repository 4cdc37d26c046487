#include "core/MachineName.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <cerrno>
#include <signal.h>

std::string MachineName() {
    // Asked once: every stored picture records it.
    static const std::string name = [] {
        const std::string host = QSysInfo::machineHostName().toStdString();
        return host.empty() ? std::string("localhost") : host;
    }();
    return name;
}

long long ProcessId() {
    return QCoreApplication::applicationPid();
}

bool ProcessRunning(long long processId) {
    if (processId <= 0)
        return false;
    return ::kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM;
}

std::string CatalogWriterName() {
    std::string name = "Kestra:" + MachineName() + ":" + std::to_string(ProcessId());
    for (char& c : name)
        if (c == ' ' || c == ';' || c == '\'')
            c = '_';
    return name;
}
