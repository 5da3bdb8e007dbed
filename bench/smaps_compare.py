#!/usr/bin/env python3
"""PSS per mapping of two process trees, from the smaps files that
client_bench keeps with RIDOR_BENCH_SMAPS_DIR=<folder>.

    bench/smaps_compare.py <folder> [run] [--min KiB] [--sections]

Files are "<tree><run>-<comm>-<pid>.smaps" (tree "client" or "bare"). Each
process is put in a role (ui, web, network, bwrap, dbus-proxy); per role the
PSS (KiB) of every mapping name is given for both trees, largest difference
first, with its private dirty and resident KiB in parentheses (PSS of a
library also hangs on other programs on the machine that map it). Anonymous mappings are split into thread stacks (a mapping right above a
one-page guard), [heap], and other anonymous memory.
With --sections, private dirty memory of file mappings is split by the
mapping's permissions (r-x text, r-- relro/rodata, rw- data), which tells
relocations and written data from code that was only read.
"""
import argparse
import collections
import glob
import os
import re


def role(comm):
    if comm.startswith("WebKitWebProces"):
        return "web"
    if comm.startswith("WebKitNetworkPr"):
        return "network"
    if comm == "bwrap":
        return "bwrap"
    if comm.startswith("xdg-dbus-proxy"):
        return "dbus-proxy"
    return "ui"


HEADER = re.compile(r"^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \S+\s*(.*)$")


def read_smaps(path, sections):
    """{mapping name: [pss KiB, private dirty KiB, rss KiB]}"""
    result = collections.defaultdict(lambda: [0, 0, 0])
    previous_guard = False
    name = None
    with open(path) as f:
        for line in f:
            m = HEADER.match(line)
            if m:
                start, end, perms, pathname = m.groups()
                size = int(end, 16) - int(start, 16)
                pathname = pathname.strip()
                if not pathname:
                    if previous_guard and size >= 64 * 1024 and perms.startswith("rw"):
                        pathname = "[thread stack]"
                    else:
                        pathname = "[anon]"
                    # A thread's stack sits right above its one-page guard.
                    previous_guard = perms == "---p" and size == 4096
                else:
                    previous_guard = False
                    if sections and pathname.startswith("/"):
                        pathname += " " + perms[:3]
                name = pathname
                continue
            if line.startswith("Pss:"):
                result[name][0] += int(line.split()[1])
            elif line.startswith("Private_Dirty:"):
                result[name][1] += int(line.split()[1])
            elif line.startswith("Rss:"):
                result[name][2] += int(line.split()[1])
    return result


def main():
    parser = argparse.ArgumentParser(description="PSS per mapping of two process trees")
    parser.add_argument("folder")
    parser.add_argument("run", nargs="?", default="0")
    parser.add_argument("--min", type=int, default=50, help="smallest difference shown, KiB")
    parser.add_argument("--sections", action="store_true")
    options = parser.parse_args()
    folder, run, minimum, sections = options.folder, options.run, options.min, options.sections
    trees = {"client": collections.defaultdict(lambda: collections.defaultdict(lambda: [0, 0, 0])),
             "bare": collections.defaultdict(lambda: collections.defaultdict(lambda: [0, 0, 0]))}
    for path in glob.glob(os.path.join(folder, "*.smaps")):
        base = os.path.basename(path)[:-len(".smaps")]
        m = re.match(r"^(client|bare)(\d+)-(.*)-(\d+)$", base)
        if not m or m.group(2) != run:
            continue
        tree, _, comm, _ = m.groups()
        for name, values in read_smaps(path, sections).items():
            entry = trees[tree][role(comm)][name]
            for i, value in enumerate(values):
                entry[i] += value
    for r in sorted(set(trees["client"]) | set(trees["bare"])):
        c = trees["client"][r]
        b = trees["bare"][r]
        ct = sum(v[0] for v in c.values())
        bt = sum(v[0] for v in b.values())
        print(f"== {r}: client {ct} KiB, bare {bt} KiB, difference {ct - bt:+d} KiB")
        rows = []
        for name in set(c) | set(b):
            d = c[name][0] - b[name][0]
            if abs(d) >= minimum:
                rows.append((d, name, c[name], b[name]))
        rows.sort(key=lambda row: -abs(row[0]))
        for d, name, cv, bv in rows:
            print(f"  {d:+7d}  client {cv[0]:6d} ({cv[1]:6d} {cv[2]:6d})  bare {bv[0]:6d} ({bv[1]:6d} {bv[2]:6d})  {name}")


if __name__ == "__main__":
    main()
