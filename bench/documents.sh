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

