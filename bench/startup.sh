#!/usr/bin/env bash
# Start-up of a 1-page job beside the floors of this machine: the median wall and CPU time (and, where perf is
# there, the page faults) of `tn47host print` on a one-page document, of /bin/true, of a dynamically linked C++
# hello, of a C program that opens an SQLite database and runs one query, and of a C program that only loads the
# libraries a one-page print loads (the platform library and the driver libraries, found by a print run with
# the loader's file trace). The print runs twice: writing a new output file, and replacing the last run's output.
# Goal: a 1-page job within 10 ms;
# on a machine where starting a process or touching a page is dear, read it against the floors.
# Where strace is there, the system calls of one run too (all of them, and the file-lock calls among them).
#   bench/startup.sh [BUILD] [RUNS]     (default build-bench, 30 runs each)
# RUNSTAT=<path> takes the timer from another build (for a build made before it existed); the floors a build
# lacks are left out.
set -euo pipefail
BUILD="$(cd "${1:-build-bench}" && pwd)"
RUNS="${2:-30}"
TOOL="$BUILD/tools/tn47host/tn47host"
RUNSTAT="${RUNSTAT:-$BUILD/bench/runstat}"
HELLO="$BUILD/bench/startup_floor_hello"
SQLITE="$BUILD/bench/startup_floor_sqlite"
LOAD="$BUILD/bench/startup_floor_load"
for f in "$TOOL" "$RUNSTAT"; do
  [ -x "$f" ] || { echo "startup: $f was not built" >&2; exit 1; }
done

DOCS="$BUILD/bench-docs"
source "$(dirname "$0")/documents.sh"
one_page_store
[ -x "$SQLITE" ] && "$SQLITE" "$WORK/floor.db" >/dev/null

# Page faults of one run (perf's count; "-" without perf).
faults() {
  if command -v perf >/dev/null && perf stat -x, -e page-faults true >/dev/null 2>&1; then
    perf stat -x, -e page-faults "$@" 2>&1 >/dev/null | awk -F, '/page-faults/ { print $1 }'
  else
    echo -
  fi
}
# System calls of one run, all and fcntl ("- -" without strace).
syscalls() {
  if command -v strace >/dev/null && strace -f -c -o /dev/null true >/dev/null 2>&1; then
    strace -f -c -o "$WORK/strace.txt" "$@" >/dev/null 2>&1 || true
    awk '$NF == "total" { total = $4 } $NF == "fcntl" { locks = $4 }
         END { printf "%s %s\n", total == "" ? "-" : total, locks == "" ? 0 : locks }' "$WORK/strace.txt"
  else
    echo "- -"
  fi
}
# REMOVED=<path>: the path is removed before each run (untimed), so that a run writing it makes a new file.
REMOVED=""
fresh_output() { if [ -n "$REMOVED" ]; then rm -f "$REMOVED"; fi; }
row() {
  local name="$1"
  shift
  [ -x "$1" ] || return 0
  local wall cpu calls locks count removing=()
  if [ -n "$REMOVED" ]; then removing=(-r "$REMOVED"); fi
  read -r wall _ cpu < <("$RUNSTAT" "$RUNS" -d "$WORK" "${removing[@]}" -- "$@")
  fresh_output
  read -r calls locks < <(syscalls "$@")
  fresh_output
  count="$(faults "$@")"
  printf '%-22s %8.1f %8.1f %7s %8s %6s\n' "$name" "$(awk -v s="$wall" 'BEGIN { print s * 1000 }')" \
    "$(awk -v s="$cpu" 'BEGIN { print s * 1000 }')" "$count" "$calls" "$locks"
}

echo "start-up: median of $RUNS runs each (cpu = user + system time; faults and system calls of one run)"
printf '%-22s %8s %8s %7s %8s %6s\n' program "wall ms" "cpu ms" faults syscalls fcntl
row "true" /bin/true
row "C++ hello" "$HELLO"
row "SQLite open + query" "$SQLITE" "$WORK/floor.db"
# The libraries a print loads (libplatform first, then the driver libraries in the order the print opens them).
if [ -x "$LOAD" ]; then
  mapfile -t LIBS < <(LD_DEBUG=files "$TOOL" print "$ONE" -o "$WORK/job.prn" --driver-dir "$BUILD/driver" 2>&1 >/dev/null |
    awk '/generating link map/ { sub(/^.*file=/, ""); sub(/ .*$/, ""); print }' |
    awk -v lib="$BUILD/lib/" '/\.DLL$/ { print; next } $0 == "libplatform.so" { print lib $0 }' | awk '!seen[$0]++')
  if [ "${#LIBS[@]}" -gt 0 ]; then row "libraries loaded" "$LOAD" "${LIBS[@]}"; fi
fi
# Twice: writing a new output file, then replacing the last run's output (where the file system discards freed
# blocks at once, as ext4 mounted with "discard" does, replacing a file waits for the disk to drop the old one's).
REMOVED="$WORK/new.prn"
row "print, 1 page" "$TOOL" print "$ONE" -o "$WORK/new.prn" --driver-dir "$BUILD/driver"
REMOVED=""
row "print, replacing file" "$TOOL" print "$ONE" -o "$WORK/job.prn" --driver-dir "$BUILD/driver"
