#!/usr/bin/env bash
# Side by side: a large structured PostScript document through `tn47host print` and through a plain copy
# (cat), at two document sizes, so that the plug-in's cost per page and its growth with the document show.
#   bench/print_vs_copy.sh [BUILD] [PAGES]     (default build-bench, 2000 pages of about 20 KB)
set -euo pipefail
BUILD="$(cd "${1:-build-bench}" && pwd)"
PAGES="${2:-2000}"
TOOL="$BUILD/tools/tn47host/tn47host"
[ -x "$TOOL" ] || { echo "print_vs_copy: $TOOL was not built" >&2; exit 1; }
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

# A document of n pages, each about 20 KB of path drawing.
make_document() {
  awk -v n="$1" 'BEGIN {
    print "%!PS-Adobe-3.0\n%%Pages: " n "\n%%EndComments\n%%BeginProlog\n/l {moveto lineto stroke} bind def\n%%EndProlog"
    print "%%BeginSetup\n%%EndSetup"
    for (p = 1; p <= n; p++) {
      print "%%Page: " p " " p
      for (i = 0; i < 400; i++) printf "%d %d %d %d l %% stroke %d of page %d\n", 72 + i % 400, 72 + (i * 7) % 600, 500 - i % 300, 700 - (i * 3) % 500, i, p
      print "showpage"
    }
    print "%%Trailer\n%%EOF"
  }' >"$2"
}

now() { date +%s.%N; }

cd "$WORK"
"$TOOL" printer add --driver-dir "$BUILD/driver" >/dev/null
for pages in $((PAGES / 4)) "$PAGES"; do
  make_document "$pages" doc.ps
  bytes=$(stat -c %s doc.ps)
  t0=$(now); cat doc.ps >copy.ps; t1=$(now)
  "$TOOL" print doc.ps -o job.prn --driver-dir "$BUILD/driver" >/dev/null; t2=$(now)
  awk -v p="$pages" -v b="$bytes" -v c0="$t0" -v c1="$t1" -v p2="$t2" 'BEGIN {
    copy = c1 - c0; print_ = p2 - c1; mb = b / 1048576
    printf "%5d pages, %6.1f MB: copy %.3f s, print %.3f s, ratio %.1f, print %.1f MB/s, plug-in and host %.3f ms per page\n",
      p, mb, copy, print_, print_ / (copy > 0 ? copy : 1e-9), mb / print_, (print_ - copy) * 1000 / p
  }'
done
