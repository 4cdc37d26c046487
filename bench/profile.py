#!/usr/bin/env python3
"""Where a harvest's time goes, from a system-wide `perf record -a -g` (bench/desktop.sh
PROFILE=FILE writes one): the share of every thread group (Kestra's window thread, its
download workers, its crawl threads, the X server, nginx, the machine idle), then, for
Kestra's threads, the share of each library the samples stood in and of the work their
call stacks show (the catalog, transfers, files, memory maps, hashing, painting).

    bench/profile.py FILE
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


def group(comm):
    if comm == "swapper":
        return "idle"
    if comm in ("kestra", "kestra-worker", "kestra-crawl", "Xvfb", "nginx", "openbox"):
        return {"kestra": "kestra (window thread)"}.get(comm, comm)
    if comm.startswith("kestra") or comm in ("QXcbEventQueue", "QDBusConnection") or comm.startswith(
        "Thread (pooled)"
    ):
        return "kestra (other threads)"
    return "other"


def samples(path):
    out = subprocess.run(
        ["perf", "script", "-i", path, "-F", "comm,tid,ip,sym,dso"],
        capture_output=True, text=True, check=True,
    ).stdout
    for block in out.split("\n\n"):
        lines = [l.strip() for l in block.strip().splitlines() if l.strip()]
        if not lines:
            continue
        comm = lines[0].rsplit(None, 1)[0] if len(lines[0].split()) > 1 else lines[0]
        frames = lines[1:]
        yield comm, frames


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    groups = collections.Counter()
    libraries = collections.Counter()
    work = collections.Counter()
    total = kestra = 0
    for comm, frames in samples(sys.argv[1]):
        total += 1
        g = group(comm)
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
    print("\n| Thread group | Share of the machine |\n|---|---|")
    for name, n in groups.most_common():
        print(f"| {name} | {100 * n / total:.1f} % |")
    print("\n| Kestra's samples by library | Share of Kestra |\n|---|---|")
    for name, n in libraries.most_common(10):
        print(f"| {name} | {100 * n / kestra:.1f} % |")
    print("\n| Kestra's samples by work | Share of Kestra |\n|---|---|")
    for name, n in work.most_common():
        print(f"| {name} | {100 * n / kestra:.1f} % |")


if __name__ == "__main__":
    main()
