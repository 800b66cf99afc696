#!/usr/bin/env bash
# The cost of N-up with a watermark, in one run: the 2000-page groff document printed 1-up without a watermark
# and 4-up with a watermark of the user's (turned, framed, in each cell), the median wall time of each and their
# ratio. Bar: the 4-up job with its watermark takes at most 1.5 times as long. Ghostscript (when installed) checks
# that the timed 4-up job renders without an error.
#   bench/nup_watermark.sh [BUILD] [RUNS]     (default build-bench, 5 runs of each)
set -euo pipefail
BUILD="$(cd "${1:-build-bench}" && pwd)"
RUNS="${2:-5}"
DOCS="$BUILD/bench-docs"
source "$(dirname "$0")/documents.sh"
need_bench_tools nup_watermark
DOC="$(groff_document 2000)"

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
export TN47_SYSTEM_DB="$WORK/store/system.db"
"$TOOL" printer add --driver-dir "$BUILD/driver" >/dev/null
# The user's watermark, at the list position watermark add names (the printer's own come first).
added="$("$TOOL" watermark add --text CONFIDENTIAL --angle 45 --color C02020 --frame ellipse \
  --driver-dir "$BUILD/driver")"
position="$(printf '%s\n' "$added" | sed -n 's/.*wWmkListPos=\([0-9][0-9]*\).*/\1/p')"
[ -n "$position" ] || { echo "nup_watermark: watermark add named no list position: $added" >&2; exit 1; }

# "<median seconds> <peak KiB> <median cpu seconds>" of a print over the runs.
measure() { "$RUNSTAT" "$RUNS" -d "$WORK" -- "$TOOL" print "$DOC" -o "$WORK/job.prn" --driver-dir "$BUILD/driver" "$@"; }
read -r plain plain_peak plain_cpu < <(measure)
read -r marked marked_peak marked_cpu < <(measure --set bNup=1 nNup=2 bWmk=1 wWmkListPos="$position")
# The timed 4-up job must be one a printer takes: Ghostscript renders it without an error.
if command -v gs >/dev/null 2>&1; then
  sed -n '/^%!PS-Adobe-3.0/,/^%%EOF/p' "$WORK/job.prn" >"$WORK/job.ps"
  if gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage "$WORK/job.ps" 2>&1 | grep -q "Error"; then
    echo "nup_watermark: Ghostscript stops on the 4-up job with its watermark" >&2
    exit 1
  fi
fi
awk -v p="$plain" -v m="$marked" -v pc="$plain_cpu" -v mc="$marked_cpu" -v pp="$plain_peak" -v mp="$marked_peak" \
  -v runs="$RUNS" 'BEGIN {
  printf "N-up with a watermark: groff, 2000 pages, median wall time of %d runs each\n", runs
  printf "  1-up, no watermark:   %7.3fs (cpu %7.3fs, peak %.1f MiB)\n", p, pc, pp / 1024
  printf "  4-up with watermark:  %7.3fs (cpu %7.3fs, peak %.1f MiB)\n", m, mc, mp / 1024
  r = m / p
  printf "  ratio %.2f (bar: at most 1.50): %s\n", r, r <= 1.5 ? "within the bar" : "OVER THE BAR"
}'
