#pragma once
// How the program's background threads share the processor with the window.
//
// The window thread keeps the normal priority. A crawl thread keeps it too: it is one
// thread a search and engine, and the download workers wait for what it finds, so it must
// never wait for them. Download workers run a few steps lower (nice 5): the window and the
// crawls come first when they want the processor, and the workers use what is left, which
// on an idle machine is all of it. (Idle scheduling for every thread made a crawl run only
// when no worker wanted the processor.)
inline constexpr int WorkerNice = 5;

// Lowers the calling thread's priority by nice steps; a failure is traced and harmless.
void LowerThreadPriority(int nice);
