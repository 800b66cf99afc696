# The benchmarks' real document, sourced by their scripts: groff_document N writes a groff -ms document of N
# pages of prose into $DOCS (made once) and prints its path. Needs groff (scripts/install-deps --bench).
mkdir -p "$DOCS"

# need_bench_tools NAME: sets TOOL and RUNSTAT of the release build $BUILD and stops the benchmark NAME with a
# message when they or groff are missing.
need_bench_tools() {
  TOOL="$BUILD/tools/tn47host/tn47host"
  RUNSTAT="$BUILD/bench/runstat"
  for f in "$TOOL" "$RUNSTAT"; do
    [ -x "$f" ] || { echo "$1: $f was not built" >&2; exit 1; }
  done
  command -v groff >/dev/null || { echo "$1: groff is missing (scripts/install-deps --bench)" >&2; exit 1; }
}

# A groff -ms document of n pages of prose (each page ends with .bp, so the count is exact).
groff_document() {
  local n="$1" out="$DOCS/groff-$1.ps"
  if [ ! -s "$out" ]; then
    awk -v n="$n" 'BEGIN {
      srand(7)
      split("printer driver page job spool queue paper tray duplex staple colour toner network model device option value setting user document stream", w, " ")
      print ".LP"
      for (p = 1; p <= n; p++) {
        print ".NH\nSection " p
        for (q = 0; q < 8; q++) {
          print ".PP"
          line = ""
          for (k = 0; k < 70; k++) {
            line = line w[1 + int(rand() * 20)] " "
            if (k % 12 == 11) { print line; line = "" }
          }
          print line "."
        }
        if (p < n) print ".bp"
      }
    }' | groff -ms -Tps >"$out.tmp"
    mv "$out.tmp" "$out"
  fi
  echo "$out"
}

# one_page_store: a fresh $WORK (removed at exit) holding a store of its own with the printer of $BUILD's driver
# added (TN47_SYSTEM_DB points at it), and $ONE, a one-page document in it. Needs TOOL.
one_page_store() {
  WORK="$(mktemp -d)"
  trap 'rm -rf "$WORK"' EXIT
  export TN47_SYSTEM_DB="$WORK/store/system.db"
  "$TOOL" printer add --driver-dir "$BUILD/driver" >/dev/null
  ONE="$WORK/one.ps"
  printf '%%!PS-Adobe-3.0\n%%%%Pages: 1\n%%%%EndComments\n%%%%Page: 1 1\n72 72 moveto 200 200 lineto stroke\nshowpage\n%%%%EOF\n' >"$ONE"
}
