/*
 * Builds and reads back the identity a program shows its catalog: the machine's name, the process
 * id and a tag drawn at random once per run, joined into a server application name. MachineName
 * and ThisRun are each worked out once and kept in function statics, so every call in a run
 * returns the same text. WriterNameOf makes the name, ParseWriterName takes the process id and run
 * back out of it, and SessionOfProgram uses both to tell a session of another run claiming this
 * machine and process from this run's own.
 */
#include "core/MachineName.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <signal.h>

namespace {
// The server keeps the first 63 bytes of an application name.
constexpr size_t MaxWriterName = 63;

std::string Trimmed(const char* text) {
    std::string value = text ? text : "";
    // Only blanks and tabs are trimmed; an all-blank value gives "", which MachineName treats as
    // unset.
    const size_t first = value.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return value.substr(first, value.find_last_not_of(" \t") - first + 1);
}

std::string ThisRun() {
    static const std::string run = [] {
        std::random_device device;
        const unsigned value = device();
        static const char digits[] = "0123456789abcdef";
        std::string text;
        // Eight hex digits, most significant first: a value of 0x1a2b3c4d gives "1a2b3c4d".
        for (int shift = 28; shift >= 0; shift -= 4)
            text += digits[(value >> shift) & 0xf];
        return text;
    }();
    return run;
}
} // namespace

std::string MachineName() {
    // Asked once: every stored picture records it.
    static const std::string name = [] {
        std::string chosen = Trimmed(std::getenv("KESTRA_MACHINE"));
        if (chosen.empty())
            chosen = QSysInfo::machineHostName().toStdString();
        // A set but blank KESTRA_MACHINE falls through to the host name, and an empty host name to
        // "localhost".
        return chosen.empty() ? std::string("localhost") : chosen;
    }();
    return name;
}

long long ProcessId() {
    return QCoreApplication::applicationPid();
}

bool ProcessRunning(long long processId) {
    if (processId <= 0)
        return false;
    // Signal 0 is never delivered, only checked; EPERM means the process exists under another
    // user, any other error (no such process) gives false. Ids of 0 and below are refused first
    // because kill would aim them at process groups.
    return ::kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM;
}

std::string WriterNameOf(const std::string& machine, long long processId, const std::string& run) {
    std::string name = "Kestra:" + std::to_string(processId) + ":" + run + ":" + machine;
    // Only plain characters: a cut at 63 bytes never splits one, and the options never split.
    for (char& c : name)
        if (static_cast<unsigned char>(c) > 126 || c == ' ' || c == ';' || c == '\'' || c < 32)
            c = '_';
    // The machine comes last, so a long name loses the end of the machine, never the process id or
    // run.
    return name.substr(0, MaxWriterName);
}

std::string CatalogWriterName() {
    return WriterNameOf(MachineName(), ProcessId(), ThisRun());
}

std::optional<TWriterName> ParseWriterName(const std::string& name) {
    static const std::string prefix = "Kestra:";
    if (name.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    const size_t pidEnd = name.find(':', prefix.size());
    const size_t runEnd = pidEnd == std::string::npos ? pidEnd : name.find(':', pidEnd + 1);
    // Needs a non-empty process id and a colon closing the run; at most 18 digits, so the sum
    // below cannot overflow a long long.
    if (runEnd == std::string::npos || pidEnd == prefix.size() || pidEnd - prefix.size() > 18)
        return std::nullopt;
    TWriterName writer;
    for (size_t i = prefix.size(); i < pidEnd; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return std::nullopt;
        // Digits only: a sign or any other character refuses the name.
        writer.ProcessId = writer.ProcessId * 10 + (name[i] - '0');
    }
    // The run lies between the second and third colons; the machine part is not checked here.
    writer.Run = name.substr(pidEnd + 1, runEnd - pidEnd - 1);
    return writer;
}

bool SessionOfProgram(const std::string& session, const std::string& machine, long long processId) {
    const std::optional<TWriterName> writer = ParseWriterName(session);
    // Rebuilding the name from (machine, processId, run) and comparing it also checks the machine
    // part after its characters were replaced and cut. Example: "Kestra:42:0a1b2c3d:pc1" with
    // machine "pc1", process 42 and this run "ffff0000" is true; with this run "0a1b2c3d" it is
    // false.
    return writer && writer->ProcessId == processId && writer->Run != ThisRun() &&
           WriterNameOf(machine, processId, writer->Run) == session;
}

bool SessionClaimsThisProgram(const std::string& session) {
    return SessionOfProgram(session, MachineName(), ProcessId());
}
