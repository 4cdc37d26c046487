#!/usr/bin/env python3
"""Where a harvest's time goes, from a system-wide `perf record -a -g` (bench/desktop.sh
PROFILE=FILE writes one): the share of every thread group (Kestra's window thread, its
download workers, its crawl threads, the thread that commits the workers' updates, the X
server, nginx, the machine idle), then, for
Kestra's threads, the share of each library the samples stood in and of the work their
call stacks show (the catalog, transfers, files, memory maps, hashing, painting).

    bench/profile.py FILE [KESTRA_PID]

With KESTRA_PID (bench/desktop.sh writes it to FILE.pid) only that process counts as
Kestra; without it every thread whose name starts with "kestra".
"""
import collections
import subprocess
import sys

# A sample's work: the first of these found in its call stack, leaf first.
WORK = [
    ("memory maps (mmap/munmap)", ("munmap", "mmap", "mremap")),
    ("catalog (SQLite)", ("libsqlite3",)),
    ("hashing (libcrypto)", ("libcrypto",)),
    ("transfers (curl, sockets)", ("libcurl", "tcp_", "sock_", "__sys_sendto", "__sys_recvfrom")),
    ("files (open, write, rename)", ("sys_open", "sys_write", "sys_rename", "sys_unlink", "vfs_")),
    ("painting (QtGui, QtWidgets)", ("libQt6Gui", "libQt6Widgets")),
    ("threads waiting (futex)", ("futex",)),
]


def group(comm, pid, kestra_pid):
    if comm == "swapper":
        return "idle"
    if kestra_pid and pid != kestra_pid:
        return "other" if comm not in ("Xvfb", "nginx", "openbox") else comm
    if comm in ("kestra", "kestra-worker", "kestra-crawl", "kestra-commit", "Xvfb", "nginx", "openbox"):
        return {"kestra": "kestra (window thread)"}.get(comm, comm)
    if comm.startswith("kestra") or comm in ("QXcbEventQueue", "QDBusConnection") or comm.startswith(
        "Thread (pooled)"
    ):
        return "kestra (other threads)"
    return "other"


def samples(path):
    out = subprocess.run(
        ["perf", "script", "-i", path, "-F", "comm,pid,tid,ip,sym,dso"],
        capture_output=True, text=True, check=True,
    ).stdout
    for block in out.split("\n\n"):
        lines = [l.strip() for l in block.strip().splitlines() if l.strip()]
        if not lines:
            continue
        head = lines[0].rsplit(None, 1)  # "comm pid/tid"
        comm = head[0] if len(head) > 1 else lines[0]
        pid = head[1].split("/")[0] if len(head) > 1 else ""
        yield comm, pid, lines[1:]


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    kestra_pid = sys.argv[2] if len(sys.argv) == 3 else ""
    groups = collections.Counter()
    libraries = collections.Counter()
    work = collections.Counter()
    total = kestra = 0
    for comm, pid, frames in samples(sys.argv[1]):
        total += 1
        g = group(comm, pid, kestra_pid)
        groups[g] += 1
        if not g.startswith("kestra"):
            continue
        kestra += 1
        leaf = frames[0] if frames else ""
        dso = leaf[leaf.rfind("(") + 1 : -1] if "(" in leaf else "?"
        libraries[dso.rsplit("/", 1)[-1]] += 1
        stack = " ".join(frames)
        for name, marks in WORK:
            if any(m in stack for m in marks):
                work[name] += 1
                break
        else:
            work["other work"] += 1
    print(f"{total} samples on all cores")
    # desktop.sh records at 999 samples a second on every core: a sample is about 1 ms.
    print("\n| Thread group | Share of the machine | Processor time |\n|---|---|---|")
    for name, n in groups.most_common():
        print(f"| {name} | {100 * n / total:.1f} % | {n * 1000 / 999:.0f} ms |")
    print("\n| Kestra's samples by library | Share of Kestra |\n|---|---|")
    for name, n in libraries.most_common(10):
        print(f"| {name} | {100 * n / kestra:.1f} % |")
    print("\n| Kestra's samples by work | Share of Kestra |\n|---|---|")
    for name, n in work.most_common():
        print(f"| {name} | {100 * n / kestra:.1f} % |")


if __name__ == "__main__":
    main()
