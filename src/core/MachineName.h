#pragma once
// Who this program is to the other programs sharing its catalog: the machine's name and the
// process's id. A search's lease names them (SearchLeaseStore.h), a picture records the
// machine whose storage folder holds its files, and a server's connections carry them as
// their application name, so that a program can tell its own writes from the others'.
#include <string>

// The machine's host name; "localhost" when the system gives none.
std::string MachineName();
long long ProcessId();
// Whether a process with this id runs on this machine (one of another user's counts).
bool ProcessRunning(long long processId);
// "Kestra:<machine>:<process id>", the application name of the process's connections to a
// server (without blanks, which the connection options would split at).
std::string CatalogWriterName();
