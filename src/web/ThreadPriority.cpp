#include "web/ThreadPriority.h"

#include "core/DebugTrace.h"

#include <cerrno>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

void LowerThreadPriority(int nice) {
    // On Linux the nice value belongs to the thread named by its id.
    const auto thread = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, thread);
    if (errno != 0 || setpriority(PRIO_PROCESS, thread, current + nice) != 0)
        KESTRA_TRACE("cannot lower a thread's priority, error " + std::to_string(errno));
}

void NameThread(const char* name) {
    pthread_setname_np(pthread_self(), name);
}
