#!/usr/bin/env python3
"""Writes cmake/runtime_exports.list again from a release build.

    tools/runtime_exports/record_runtime_exports.py BUILD [--check]

The list holds the C++ runtime's symbols that the images of BUILD (every ELF file that needs libplatform.so:
programs, driver libraries, tests, benchmarks) take from the platform library: those in their dynamic symbol
tables (imports, and a program's copy relocations of the runtime's data and virtual tables). BUILD must be a
release build whose platform library exports the whole runtime, with every target built:
    cmake -S . -B build-exports -G Ninja -DCMAKE_BUILD_TYPE=Release -DTN47_SANITIZE=OFF -DTN47_RUNTIME_EXPORT_ALL=ON
    cmake --build build-exports
(against a platform that exports only the list, an image needing more links a private copy of whole archive
members, and those cannot be told from what it needs). With --check nothing is written: the missing symbols
are printed and the exit status is 1 when there are any.
"""
import os
import subprocess
import sys

HEADER_END = "#"
ALLOCATION = ("_Znw", "_Zna", "_Zdl", "_Zda")  # exported by pattern


def run(*cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout


def runtime_symbols():
    archive = run("g++", "-print-file-name=libstdc++.a").strip()
    every = set()
    for line in run("nm", "--defined-only", "-g", archive).splitlines():
        parts = line.split()
        if len(parts) == 3:
            every.add(parts[2])
    return every


def is_elf(path):
    try:
        with open(path, "rb") as f:
            return f.read(4) == b"\x7fELF"
    except OSError:
        return False


def needs_platform(path):
    return "libplatform.so" in run("readelf", "-d", "-W", path)


def symbols(path, *flags):
    names = {}
    for line in subprocess.run(("nm",) + flags + (path,), capture_output=True, text=True).stdout.splitlines():
        parts = line.split()
        if len(parts) >= 2:
            names[parts[-1].split("@")[0]] = parts[-2]
    return names


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    check = "--check" in sys.argv[2:]
    every = runtime_symbols()
    platform = os.path.join(build, "lib", "libplatform.so")
    if "_ZNSt6locale7classicEv" not in symbols(platform, "-D", "--defined-only"):
        sys.exit(f"{platform} does not export the whole runtime: configure {build} with -DTN47_RUNTIME_EXPORT_ALL=ON")
    wanted = {}
    for root, dirs, files in os.walk(build):
        dirs[:] = [d for d in dirs if d != "CMakeFiles"]
        for name in files:
            path = os.path.join(root, name)
            if name == "libplatform.so" or os.path.islink(path) or not is_elf(path) or not needs_platform(path):
                continue
            # Imports, and in a program the copies it holds of the platform's data (copy relocations, among them
            # the runtime's virtual tables): both are in its dynamic symbol table.
            for s in (s for s in symbols(path, "-D") if s in every):
                wanted.setdefault(s, set()).add(os.path.relpath(path, build))
    wanted = {s: users for s, users in wanted.items() if not s.startswith(ALLOCATION)}
    list_path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake", "runtime_exports.list")
    with open(list_path) as f:
        lines = f.read().splitlines()
    header = [line for line in lines if line.startswith(HEADER_END)]
    listed = {line for line in lines if line and not line.startswith(HEADER_END)}
    missing = sorted(set(wanted) - listed)
    if check:
        for s in missing:
            print(f"{s}  ({', '.join(sorted(wanted[s])[:3])})")
        sys.exit(1 if missing else 0)
    with open(list_path, "w") as f:
        f.write("\n".join(header + sorted(wanted)) + "\n")
    print(f"{len(wanted)} runtime symbols ({len(missing)} new, {len(listed - set(wanted))} dropped)")


if __name__ == "__main__":
    main()
