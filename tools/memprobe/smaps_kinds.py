#!/usr/bin/env python3
"""Where a browser's private memory is, by kind of mapping.

    smaps_kinds.py DUMPDIR...        one summary line per dump (dump_tree.sh's OUTDIR/tT)
    smaps_kinds.py -v DUMPDIR...     and every process's memory by kind

Private = Private_Clean + Private_Dirty, as the measurement harness counts it.
Anonymous memory carries no name in these engines, so its kind is read from the
reservation it lies in (a run of adjacent anonymous mappings):
  - a 4 GiB reservation made of 120 KiB pages between guard pages: the DOM's
    garbage-collected heap; any other 4 GiB reservation: the script heap;
  - a reservation of 8 GiB or more: the engine's partition allocator (in newer
    engines the script heap lies inside such a reservation too);
  - [heap] and 64-128 MiB arenas: the C library's malloc.
Renderers are split into the largest (the visible tab), the others above 40 MiB
(background tabs; their median is shown) and the small ones (our own pages'
renderer, the spare renderer).
"""
import collections
import glob
import os
import re
import statistics
import sys

GIB = 1 << 30
MIB = 1 << 20


def parse(path):
    vmas = []
    cur = None
    with open(path, errors="replace") as f:
        for line in f:
            if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
                p = line.split(None, 5)
                a, b = (int(x, 16) for x in p[0].split("-"))
                cur = {"start": a, "end": b, "perm": p[1], "name": p[5].strip() if len(p) > 5 else "", "priv": 0}
                vmas.append(cur)
            elif cur and (line.startswith("Private_Clean:") or line.startswith("Private_Dirty:")):
                cur["priv"] += int(line.split()[1]) * 1024
    return vmas


def anonymous_regions(vmas):
    """Index of each anonymous mapping -> (region size, share of its mappings that are 120 KiB rw pages)."""
    out = {}
    i = 0
    while i < len(vmas):
        if vmas[i]["name"]:
            i += 1
            continue
        j = i
        while j + 1 < len(vmas) and not vmas[j + 1]["name"] and vmas[j + 1]["start"] == vmas[j]["end"]:
            j += 1
        rw = [v for v in vmas[i : j + 1] if v["perm"].startswith("rw")]
        pages = sum(1 for v in rw if v["end"] - v["start"] == 120 * 1024)
        info = (vmas[j]["end"] - vmas[i]["start"], pages / len(rw) if rw else 0.0)
        for k in range(i, j + 1):
            out[k] = info
        i = j + 1
    return out


def kind(v, region):
    n = v["name"]
    if n == "[heap]":
        return "malloc"
    if n == "[stack]":
        return "stacks"
    if n.startswith("[anon:"):
        return n
    if n.startswith("["):
        return "other"
    if not n:
        size, pages = region
        if size >= 8 * GIB:
            return "partition alloc"
        if size >= 4 * GIB - MIB:
            return "DOM heap" if pages > 0.5 else "script heap"
        if 64 * MIB <= size <= 130 * MIB:
            return "malloc"
        return "other anonymous"
    if "memfd:" in n or n.startswith("/dev/shm") or "SYSV" in n:
        return "shared memory"
    if re.search(r"\.(ttf|otf|ttc|pfb|woff2?)\b", n, re.I) or "/fonts/" in n:
        return "fonts"
    if ".so" in n or os.access(n.split(" (deleted)")[0], os.X_OK):
        return "libraries"
    return "files"


def process_type(path):
    try:
        cmd = open(os.path.join(path, "cmdline")).read()
    except OSError:
        return None
    t = re.search(r"--type=(\S+)", cmd)
    return t.group(1) if t else "browser"


def process(path):
    """(type, {kind: bytes}) of one dumped process."""
    t = process_type(path)
    if t is None:
        return None
    vmas = parse(os.path.join(path, "smaps"))
    if not vmas:
        return None
    # Renderers are forked from the zygote; in some runs they keep its title
    # (seen with GLIBC_TUNABLES set), so a zygote's child counts as one.
    try:
        parent = open(os.path.join(path, "ppid")).read().strip()
    except OSError:
        parent = ""
    if t == "zygote" and parent and process_type(os.path.join(os.path.dirname(path), parent)) == "zygote":
        t = "renderer"
    regions = anonymous_regions(vmas)
    kinds = collections.Counter()
    for i, v in enumerate(vmas):
        kinds[kind(v, regions.get(i, (0, 0.0)))] += v["priv"]
    return (t, kinds)


def mib(b):
    return f"{b / MIB:.1f}"


def summary(dump, verbose):
    procs = [p for p in (process(d) for d in sorted(glob.glob(os.path.join(dump, "*")))) if p]
    if not procs:
        return f"{dump}: no processes"
    total = lambda k: sum(k.values())
    rend = sorted((k for t, k in procs if t == "renderer"), key=total, reverse=True)
    big = [k for k in rend if total(k) > 40 * MIB]
    small = [mib(total(k)) for k in rend if total(k) <= 40 * MIB]
    bg = big[1:]
    lines = [
        f"{dump}: all {mib(sum(total(k) for _, k in procs))} MiB; browser "
        f"{mib(sum(total(k) for t, k in procs if t == 'browser'))}; helpers "
        f"{mib(sum(total(k) for t, k in procs if t not in ('browser', 'renderer')))}; renderers {len(rend)}: "
        f"visible {mib(total(big[0])) if big else '-'}, background median "
        f"{mib(statistics.median(total(k) for k in bg)) if bg else '-'} (n={len(bg)}), small {small}"
    ]

    def split(k):
        return ", ".join(f"{name} {mib(b)}" for name, b in k.most_common() if b >= MIB)

    if bg:
        lines.append("  background tab: " + split(sorted(bg, key=total)[len(bg) // 2]))
    if big:
        lines.append("  visible tab:    " + split(big[0]))
    if verbose:
        for t, k in procs:
            lines.append(f"  {t:10s} {mib(total(k)):>7s}  {split(k)}")
    return "\n".join(lines)


def main(argv):
    verbose = "-v" in argv
    dumps = [a for a in argv if a != "-v"]
    if not dumps:
        print(__doc__)
        return 2
    for d in dumps:
        print(summary(d, verbose))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
