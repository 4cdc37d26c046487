#pragma once
// How the program's background threads share the processor with the window.
//
// The window thread keeps the normal priority. A crawl thread keeps it too: it is one
// thread a search and engine, and the download workers wait for what it finds, so it must
// never wait for them. Download workers run well below it (nice 10): the window and the
// crawls come first when they want the processor, and the workers use what is left, which
// on an idle machine is all of it. (Idle scheduling for every thread made a crawl run only
// when no worker wanted the processor.)
inline constexpr int WorkerNice = 10;

// Lowers the calling thread's priority by nice steps; a failure is traced and harmless.
void LowerThreadPriority(int nice);

// Names the calling thread as tools show it (top -H, a debugger, a profiler); at most 15
// characters are kept.
void NameThread(const char* name);
