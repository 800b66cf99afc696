#!/usr/bin/env bash
# Print speed against its floor and a peer, in one run: for a 2000-page and a 10,000-page groff document and a
# 20 MB binary-image EPS, the median wall time of `tn47host print`, of a peer PostScript filter (pstops, from
# Debian's cups-core-drivers, fetched with `apt-get download` and unpacked into the build tree, not installed)
# and of cat (reading and writing the bytes once); then the start-up time of a 1-page job and the peak memory
# of each print. Goals: a 1-page job within 10 ms; at most 5 us per page above cat; at least 2.5 times faster
# than the peer on each document; peak memory flat in the document's size.
#   bench/print_vs_copy.sh [BUILD] [RUNS]     (default build-bench, 5 runs of each large document)
set -euo pipefail
BUILD="$(cd "${1:-build-bench}" && pwd)"
RUNS="${2:-5}"
DOCS="$BUILD/bench-docs"
source "$(dirname "$0")/documents.sh"
need_bench_tools print_vs_copy

# The peer filter, unpacked once into the build tree.
PEER_DIR="$BUILD/bench-peer"
PEER="$PEER_DIR/usr/lib/cups/filter/pstops"
if [ ! -x "$PEER" ]; then
  mkdir -p "$PEER_DIR"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  # apt-get download needs the package lists; fetch them once when they do not know the package.
  (cd "$PEER_DIR" && apt-get download cups-core-drivers >/dev/null 2>&1) ||
    { $SUDO apt-get update -q >/dev/null && (cd "$PEER_DIR" && apt-get download cups-core-drivers >/dev/null 2>&1); } ||
    { echo "print_vs_copy: apt-get download cups-core-drivers failed" >&2; exit 1; }
  dpkg-deb -x "$PEER_DIR"/cups-core-drivers_*.deb "$PEER_DIR"
fi

# Documents, made once into the build tree.

# An encapsulated document holding one 5000 x 4000 grey image as 20,000,000 bytes of binary data.
eps_document() {
  local out="$DOCS/image-20mb.eps"
  if [ ! -s "$out" ]; then
    {
      printf '%%!PS-Adobe-3.0 EPSF-3.0\n%%%%BoundingBox: 0 0 500 400\n%%%%Title: (image)\n%%%%EndComments\n'
      printf '%%%%BeginProlog\n%%%%EndProlog\ngsave 500 400 scale\n'
      printf '5000 4000 8 [5000 0 0 -4000 0 4000] currentfile image\n%%%%BeginData: 20000000 Binary Bytes\n'
      head -c 20000000 /dev/urandom
      printf '\n%%%%EndData\ngrestore showpage\n%%%%EOF\n'
    } >"$out.tmp"
    mv "$out.tmp" "$out"
  fi
  echo "$out"
}

one_page_store

# "<median seconds> <peak KiB>" of a command over its runs; its standard output goes to $WORK/out.
measure() {
  local runs="$1"
  shift
  "$RUNSTAT" "$runs" -d "$WORK" -o "$WORK/out" -- "$@"
}
# measure_print RUNS DOC, measure_peer RUNS DOC, measure_cat RUNS DOC (the peer's messages on its standard error
# are dropped).
measure_print() { measure "$1" "$TOOL" print "$2" -o "$WORK/job.prn" --driver-dir "$BUILD/driver"; }
measure_peer() { measure "$1" sh -c 'exec "$0" 1 bench document 1 "" "$1" 2>/dev/null' "$PEER" "$2"; }
measure_cat() { measure "$1" cat "$2"; }

read -r one_time one_peak one_cpu < <(measure_print $((RUNS * 3)) "$ONE")
read -r cat_one _ cat_one_cpu < <(measure_cat $((RUNS * 3)) "$ONE")
read -r peer_one peer_one_peak peer_one_cpu < <(measure_peer $((RUNS * 3)) "$ONE")

echo "print speed: median wall time of $RUNS runs each (1-page job: $((RUNS * 3)) runs); cpu = user + system time"
printf '%-19s %6s %6s | %8s %8s %8s | %6s %6s | %11s %11s | %9s %9s | %8s %8s %8s\n' document pages MB cat peer print \
  "x peer" "x cat" "us/page>cat" "w/o startup" "print MiB" "peer MiB" "cat cpu" "peer cpu" "prt cpu"
row() {
  local name="$1" doc="$2" pages="$3"
  local mb cat_t cat_c peer_t peer_peak peer_c print_t print_peak print_c
  mb=$(awk -v b="$(stat -c %s "$doc")" 'BEGIN { printf "%.1f", b / 1048576 }')
  read -r cat_t _ cat_c < <(measure_cat "$RUNS" "$doc")
  read -r peer_t peer_peak peer_c < <(measure_peer "$RUNS" "$doc")
  read -r print_t print_peak print_c < <(measure_print "$RUNS" "$doc")
  row_cat="$cat_t" row_print="$print_t" row_cat_cpu="$cat_c" row_print_cpu="$print_c"
  # us/page>cat is the goal's figure; "w/o startup" takes the start-up's part out of it (the 1-page job's time
  # above cat's), which shows the cost per page alone.
  awk -v n="$name" -v p="$pages" -v mb="$mb" -v c="$cat_t" -v q="$peer_t" -v t="$print_t" -v pm="$print_peak" \
    -v qm="$peer_peak" -v cc="$cat_c" -v qc="$peer_c" -v tc="$print_c" -v s="$one_time" -v s0="$cat_one" 'BEGIN {
      per = p > 1 ? sprintf("%11.2f", (t - c) * 1e6 / p) : sprintf("%11s", "-")
      net = p > 1 ? sprintf("%11.2f", (t - c - (s - s0)) * 1e6 / p) : sprintf("%11s", "-")
      printf "%-19s %6d %6s | %7.3fs %7.3fs %7.3fs | %5.1fx %5.1fx | %s %s | %9.1f %9.1f | %7.3fs %7.3fs %7.3fs\n",
        n, p, mb, c, q, t, q / t, t / c, per, net, pm / 1024, qm / 1024, cc, qc, tc
    }'
}
row "groff, 2000 pages" "$(groff_document 2000)" 2000
read -r cat_2k print_2k cat_2k_cpu print_2k_cpu <<<"$row_cat $row_print $row_cat_cpu $row_print_cpu"
row "groff, 10000 pages" "$(groff_document 10000)" 10000
read -r cat_10k print_10k cat_10k_cpu print_10k_cpu <<<"$row_cat $row_print $row_cat_cpu $row_print_cpu"
row "binary-image EPS" "$(eps_document)" 1
# The cost of a page from the difference of the two groff documents: the start-up and the end of the job cancel
# out, so this holds even when the start-up's time varies from run to run.
awk -v c2="$cat_2k" -v t2="$print_2k" -v c10="$cat_10k" -v t10="$print_10k" -v cc2="$cat_2k_cpu" \
  -v tc2="$print_2k_cpu" -v cc10="$cat_10k_cpu" -v tc10="$print_10k_cpu" 'BEGIN {
  printf "per page from 2000 to 10,000 pages: print %.2f us, cat %.2f us, above cat %.2f us (cpu: print %.2f, cat %.2f, above %.2f)\n",
    (t10 - t2) * 1e6 / 8000, (c10 - c2) * 1e6 / 8000, ((t10 - t2) - (c10 - c2)) * 1e6 / 8000,
    (tc10 - tc2) * 1e6 / 8000, (cc10 - cc2) * 1e6 / 8000, ((tc10 - tc2) - (cc10 - cc2)) * 1e6 / 8000
}'
awk -v t="$one_time" -v c="$cat_one" -v q="$peer_one" -v pm="$one_peak" -v qm="$peer_one_peak" -v tc="$one_cpu" \
  -v cc="$cat_one_cpu" -v qc="$peer_one_cpu" 'BEGIN {
  printf "start-up (1-page job, start to exit): print %.1f ms (cpu %.1f), peer %.1f ms (cpu %.1f), cat %.1f ms (cpu %.1f);",
    t * 1000, tc * 1000, q * 1000, qc * 1000, c * 1000, cc * 1000
  printf " peak print %.1f MiB, peer %.1f MiB\n", pm / 1024, qm / 1024
}'
