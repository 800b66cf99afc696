#!/usr/bin/env python3
"""Record which functions of our images a one-page print runs, for the linker to place them together.

A code page is read in from the file on its first touch, and this machine's fault maps an aligned 64 KB block
at a time: start-up code scattered over an image costs one fault per block it touches. The release build
compiles every function into a section of its own (-ffunction-sections) and links each image with a script
(cmake/startup_order.cmake) that puts the functions listed here first, in one run, ahead of the rest of .text.

    record_startup_order.py BUILD [--out DIR] [--keep FILE]

BUILD is a release build (no sanitizers, so that inlining and clones are those of the images the order is
for). The script makes a store of its own, adds the printer, prints a one-page document twice under callgrind
and writes DIR/<image>.order (default: this folder) for each image of BUILD that ran: one symbol per line, sorted
(order inside the group does not change how many blocks it spans; sorted lists give readable diffs).
--keep FILE keeps callgrind's outputs (FILE.1, FILE.2).

A list goes stale as the code changes: names no longer built are skipped by the linker and new functions are
placed after the group, so an old list costs speed only, never a build. Run this again after large changes.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# The one-page document bench/startup.sh prints.
ONE_PAGE = (b"%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n"
            b"72 72 moveto 200 200 lineto stroke\nshowpage\n%%EOF\n")

# Names the linker script can hold as they are: mangled C++ names and C names, with GCC's clone suffixes
# (.constprop.0, .isra.0, .part.0, .cold). Anything else (callgrind's 0x... for code without a symbol, PLT
# stubs) has no section of its own to place.
SECTION_NAME = re.compile(r"[A-Za-z_][A-Za-z0-9_.$]*")

LINE = re.compile(r"(c?ob|c?fn)=\((\d+)\)(?: (.*))?$")
# callgrind marks a function's recursion depth as NAME'2, NAME'3...
RECURSION = re.compile(r"'\d+$")


def executed_functions(callgrind_out):
    """{object path: set of function names} of every function with cost in a callgrind output file."""
    objects, functions = {}, {}
    current_object = None
    executed = {}
    with open(callgrind_out, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = LINE.match(line.rstrip("\n"))
            if not m:
                continue
            key, ident, name = m.groups()
            table = objects if key.endswith("ob") else functions
            if name:
                table[ident] = name
            if key == "ob":
                current_object = objects.get(ident)
            elif key == "fn" and current_object is not None:
                executed.setdefault(current_object, set()).add(RECURSION.sub("", functions[ident]))
    return executed


def aliases(image):
    """{function name: every function name at its address} from an image's symbol table."""
    out = subprocess.run(["nm", "--defined-only", image], check=True, capture_output=True, text=True).stdout
    at = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in "tTwWiI":
            at.setdefault(parts[0], []).append(parts[2])
    return {name: names for names in at.values() for name in names}


def with_aliases(names, alias_map):
    """names, each with the other names of its code. callgrind reports one name of several at an address,
    and it may not be the one the code's section is named after: a complete-object constructor or destructor
    (C1, D1) is an alias of the base-object one (C2, D2) in the section named after the latter, and a function
    GCC found identical to another may be an alias of it."""
    out = set()
    for name in names:
        out.add(name)
        out.update(alias_map.get(name, ()))
    return out


def order_lists(executed, build):
    """{image file name: sorted names} for the objects inside BUILD."""
    build = os.path.realpath(build)
    lists = {}
    for path, names in executed.items():
        real = os.path.realpath(path)
        if not real.startswith(build + os.sep):
            continue
        kept = sorted(n for n in with_aliases(names, aliases(real)) if SECTION_NAME.fullmatch(n))
        if kept:
            lists.setdefault(os.path.basename(real), set()).update(kept)
    return {image: sorted(names) for image, names in lists.items()}


def check_release_build(build):
    """Stops unless BUILD's cache says optimised and without sanitizers: the names of a debug build's
    functions (no inlining, no clones) are not those of the images the order is for."""
    cache = os.path.join(build, "CMakeCache.txt")
    if not os.path.exists(cache):
        return
    with open(cache, encoding="utf-8", errors="replace") as f:
        text = f.read()
    kind = re.search(r"^CMAKE_BUILD_TYPE:\w+=(.*)$", text, re.M)
    sanitize = re.search(r"^TN47_SANITIZE:\w+=(.*)$", text, re.M)
    if (kind and kind.group(1) == "Debug") or (sanitize and sanitize.group(1).upper() in ("ON", "1", "TRUE")):
        sys.exit("record_startup_order: %s is a debug or sanitizer build; record from a release build" % build)


def print_tool(build, recorder):
    """The release build's tn47host and driver folder, once the build and valgrind are checked."""
    check_release_build(build)
    tool = os.path.join(build, "tools", "tn47host", "tn47host")
    driver_dir = os.path.join(build, "driver")
    if not os.access(tool, os.X_OK):
        sys.exit("%s: %s was not built" % (recorder, tool))
    if not shutil.which("valgrind"):
        sys.exit("%s: valgrind is missing" % recorder)
    return tool, driver_dir


def one_page_job(work, tool, driver_dir):
    """A store under work with the printer added, and a one-page document: (environment, document)."""
    env = dict(os.environ, TN47_SYSTEM_DB=os.path.join(work, "store", "system.db"))
    subprocess.run([tool, "printer", "add", "--driver-dir", driver_dir], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    document = os.path.join(work, "one.ps")
    with open(document, "wb") as f:
        f.write(ONE_PAGE)
    return env, document


def record(build, keep):
    tool, driver_dir = print_tool(build, "record_startup_order")
    with tempfile.TemporaryDirectory() as work:
        env, document = one_page_job(work, tool, driver_dir)
        # Two prints: the first on a store nobody has printed with, the next on one that has a job (what
        # the store does at its first write differs); the lists are joined.
        executed = {}
        for run in (1, 2):
            out = os.path.join(work, "callgrind.%d.out" % run)
            subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no", "--callgrind-out-file=" + out,
                            tool, "print", document, "-o", os.path.join(work, "job.prn"), "--driver-dir",
                            driver_dir], env=env, check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            if keep:
                shutil.copyfile(out, "%s.%d" % (keep, run))
            for path, names in executed_functions(out).items():
                executed.setdefault(path, set()).update(names)
        return executed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--out", default=HERE)
    parser.add_argument("--keep")
    args = parser.parse_args()
    lists = order_lists(record(args.build, args.keep), args.build)
    if not lists:
        sys.exit("record_startup_order: no function of %s ran (no symbols?)" % args.build)
    os.makedirs(args.out, exist_ok=True)
    for image, names in sorted(lists.items()):
        path = os.path.join(args.out, image + ".order")
        with open(path, "w", encoding="ascii") as f:
            f.write("# Functions of %s a one-page print runs; written by record_startup_order.py.\n" % image)
            f.writelines(n + "\n" for n in names)
        print("%s: %d functions" % (path, len(names)))


if __name__ == "__main__":
    main()
