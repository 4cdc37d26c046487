#pragma once
// Who this program is to the other programs sharing its catalog: the machine's name and the
// process's id. A search's lease names them (SearchLeaseStore.h), a picture records the
// machine whose storage folder holds its files, and a server's connections carry them as
// their application name, so that a program can tell its own writes from the others' and
// whether the holder of a lease still runs.
#include <optional>
#include <string>

// The machine's name: the environment's KESTRA_MACHINE when set (machines that share a host
// name: containers on the host's network, cloned virtual machines), else the host name;
// "localhost" when the system gives none.
std::string MachineName();
long long ProcessId();
// Whether a process with this id runs on this machine (one of another user's counts).
bool ProcessRunning(long long processId);

// The application name of the process's connections to a server:
// "Kestra:<process id>:<run>:<machine>", where run is drawn at random once per run, so that
// two programs whose machines share a name and whose processes share an id still differ.
// Without blanks (the connection options would split at them) and at most 63 bytes, as the
// server keeps it.
std::string CatalogWriterName();
// The same name for another program.
std::string WriterNameOf(const std::string& machine, long long processId, const std::string& run);

struct TWriterName {
    long long ProcessId = 0;
    std::string Run;
};
// The process id and run of a writer name; nullopt for a name not made by WriterNameOf.
std::optional<TWriterName> ParseWriterName(const std::string& name);
// Whether the server session named `session` is the program (machine, processId), in
// whichever run; false for this run's own sessions.
bool SessionOfProgram(const std::string& session, const std::string& machine, long long processId);
// Whether the session names this program's machine and process in another run: a second
// program that calls itself this one (two machines share a name and a process id).
bool SessionClaimsThisProgram(const std::string& session);
