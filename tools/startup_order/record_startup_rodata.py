#!/usr/bin/env python3
"""Record which read-only data sections a one-page print reads in an image, for the linker to place them first.

A read-only data page is read in from the file on its first touch, and this machine's fault maps an aligned 64 KB
block at a time: tables and texts a print reads, spread by the linker's order (archive order) over the whole
.rodata of a large image, cost one fault per block they touch and keep every block mapped until exit. An image
with a list (tools/startup_order/<image>.rodata) is linked with a script (cmake/startup_order.cmake) that puts
the listed input sections at the start of .rodata, in the listed order.

    record_startup_rodata.py BUILD IMAGE... [--out DIR] [--add]

IMAGE is a library of the build (the loader's log gives its load address) or the print tool itself when it is a
position-dependent program (its addresses are the ones it was linked at). BUILD is a
release build (its link maps, BUILD/startup_order/<image>.map, tell which object file each input
section of .rodata came from). The script makes a store of its own, adds the printer, prints a one-page document
twice under valgrind's lackey (every load and store) and writes DIR/<image>.rodata (default: this folder) for
each IMAGE named: its input sections as ARCHIVE:MEMBER(SECTION) (MEMBER alone the object's file name outside an
archive), in the order a print first reads them. Only the images named get a list: an image without one keeps the
linker's order.

Without -fdata-sections an object's constants are one section (.rodata), its strings another, so a listed section
brings the object's unread tables along; a source compiled with -fdata-sections gives a section per table. A stale
list costs speed only: a name no longer linked matches nothing.

Strings and constants (.rodata.str*, .rodata.cst*) are merged by the linker: a text or constant found in several
objects is kept in one of them, and which one depends on the order the list gives, so a new list can move a read
to a copy in a section the run did not read. --add keeps the entries of the list already in DIR and appends the
new ones: run it again on a build linked with the list until nothing is added.
"""
import argparse
import bisect
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from record_startup_order import one_page_job, print_tool  # noqa: E402

# An input section's line in a GNU ld map: " .rodata.x  0xADDR  0xSIZE  FILE", its name alone on the line
# before when too long.
MAP_SECTION = re.compile(r"^ (\.\S+)(?:\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*))?$")
MAP_PLACE = re.compile(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")
# ld.so's LD_DEBUG=files line of a loaded object: "file=PATH [0];  generating link map", then its base.
LOADED = re.compile(r"file=(\S+) \[\d+\];\s+generating link map")
BASE = re.compile(r"base: 0x([0-9a-f]+)")
TRYING = re.compile(r"trying file=(\S+)")
# lackey's data access lines: " L addr,size", " S addr,size", " M addr,size".
ACCESS = re.compile(r"^ [LSM] ([0-9a-f]+),")


def object_name(path):
    """ARCHIVE:MEMBER of a map's 'dir/libx.a(member.o)', or the file name of an object outside an archive."""
    m = re.fullmatch(r"(?:.*/)?([^/(]+\.a)\(([^)]+)\)", path)
    return "%s:%s" % m.groups() if m else os.path.basename(path)


def rodata_inputs(map_file):
    """[(address, size, 'object(section)')] of the input sections the map places in the output section .rodata,
    sorted."""
    inputs, inside, pending = [], False, None
    with open(map_file, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if re.match(r"^\.\S+", line):  # an output section starts
                inside = line.split()[0] == ".rodata"
                pending = None
                continue
            if not inside:
                continue
            m = MAP_SECTION.match(line)
            if m:
                pending = None
                if m.group(2) is None:
                    pending = m.group(1)
                elif int(m.group(3), 16):
                    inputs.append((int(m.group(2), 16), int(m.group(3), 16),
                                   "%s(%s)" % (object_name(m.group(4).strip()), m.group(1))))
                continue
            m = MAP_PLACE.match(line)
            if m and pending:
                if int(m.group(2), 16):
                    inputs.append((int(m.group(1), 16), int(m.group(2), 16),
                                   "%s(%s)" % (object_name(m.group(3).strip()), pending)))
                pending = None
    return sorted(inputs)


def load_bases(debug_files):
    """{real path: load address} of every object ld.so loaded, from its LD_DEBUG=files,libs output."""
    bases, current, tried = {}, None, {}
    for path in debug_files:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                m = TRYING.search(line)
                if m:
                    tried[os.path.basename(m.group(1))] = m.group(1)
                    continue
                m = LOADED.search(line)
                if m:
                    # A library found by its name is logged by that name: its path is the one last tried.
                    name = m.group(1)
                    current = os.path.realpath(name if "/" in name else tried.get(name, name))
                    continue
                m = BASE.search(line)
                if m and current:
                    bases.setdefault(current, int(m.group(1), 16))
                    current = None
    return bases


def objects_read(trace, base, inputs):
    """The input sections of INPUTS whose bytes the lackey trace reads or writes, in first-touch order."""
    starts = [i[0] for i in inputs]
    lo, hi = inputs[0][0], inputs[-1][0] + inputs[-1][1]
    order, seen = [], set()
    with open(trace, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = ACCESS.match(line)
            if not m:
                continue
            offset = int(m.group(1), 16) - base
            if not lo <= offset < hi:
                continue
            i = bisect.bisect_right(starts, offset) - 1
            if i >= 0 and offset < inputs[i][0] + inputs[i][1] and inputs[i][2] not in seen:
                seen.add(inputs[i][2])
                order.append(inputs[i][2])
    return order


def fixed_address_program(path):
    """Whether the ELF file at PATH is a position-dependent program (ET_EXEC): loaded where it was linked."""
    with open(path, "rb") as f:
        header = f.read(18)
    return len(header) == 18 and header[:4] == b"\x7fELF" and int.from_bytes(header[16:18], "little") == 2


def record(build, images):
    tool, driver_dir = print_tool(build, "record_startup_rodata")
    maps = {}
    for image in images:
        maps[image] = os.path.join(build, "startup_order", image + ".map")
        if not os.path.exists(maps[image]):
            sys.exit("record_startup_rodata: no link map %s (is %s linked with a start-up order?)" % (maps[image], image))
    inputs = {image: rodata_inputs(path) for image, path in maps.items()}
    lists = {image: [] for image in images}
    with tempfile.TemporaryDirectory() as work:
        env, document = one_page_job(work, tool, driver_dir)
        # Two prints: on a store nobody has printed with, and on one that has a job; the lists are joined.
        for run in (1, 2):
            trace = os.path.join(work, "lackey.%d" % run)
            debug = os.path.join(work, "ld.%d" % run)
            subprocess.run(["valgrind", "--tool=lackey", "--trace-mem=yes", "--log-file=" + trace, tool, "print",
                            document, "-o", os.path.join(work, "job.prn"), "--driver-dir", driver_dir],
                           env=dict(env, LD_DEBUG="files,libs", LD_DEBUG_OUTPUT=debug), check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            bases = load_bases(os.path.join(work, n) for n in os.listdir(work) if n.startswith("ld.%d." % run))
            real_build = os.path.realpath(build) + os.sep
            for image in images:
                # The library of that name the loader loaded from the build (a program's own base is not logged).
                base = next((b for p, b in bases.items() if os.path.basename(p) == image and p.startswith(real_build)),
                            None)
                if base is None and image == os.path.basename(tool) and fixed_address_program(tool):
                    base = 0
                if base is None or not inputs[image]:
                    continue
                for name in objects_read(trace, base, inputs[image]):
                    if name not in lists[image]:
                        lists[image].append(name)
            os.remove(trace)
    return lists


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("images", nargs="+")
    parser.add_argument("--out", default=HERE)
    parser.add_argument("--add", action="store_true", help="keep the entries of the lists in DIR, append new ones")
    args = parser.parse_args()
    lists = record(args.build, args.images)
    if args.add:
        for image, names in lists.items():
            path = os.path.join(args.out, image + ".rodata")
            if os.path.exists(path):
                with open(path, encoding="ascii") as f:
                    kept = [l.strip() for l in f if l.strip() and not l.startswith("#")]
                lists[image] = kept + [n for n in names if n not in kept]
    os.makedirs(args.out, exist_ok=True)
    for image, names in sorted(lists.items()):
        if not names:
            print("%s: no read-only data read (not loaded?); no list written" % image)
            continue
        path = os.path.join(args.out, image + ".rodata")
        with open(path, "w", encoding="ascii") as f:
            f.write("# Read-only data sections of %s a one-page print reads, in the order it first reads them;\n"
                    "# written by record_startup_rodata.py.\n" % image)
            f.writelines(n + "\n" for n in names)
        print("%s: %d sections" % (path, len(names)))


if __name__ == "__main__":
    main()
