#!/bin/sh
# The appearance watcher's main-thread time per tick, against a stand-in desktop portal, and how
# soon a change of the setting is seen; medians over rounds. With a second build folder (e.g. one
# of an earlier commit, with this bench's target added) the two alternate, round by round, and the
# ratio of the medians is printed.
# usage: bench/appearance_bench.sh [build-dir] [other-build-dir] [rounds] [ticks]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
other=${2:-}
rounds=${3:-5}
ticks=${4:-200}
for b in "$build" $other; do cmake --build "$b" -j4 --target appearance_bench >/dev/null; done
out=$(mktemp)
i=0
while [ "$i" -lt "$rounds" ]; do
  for b in "$build" $other; do
    # The memory backend keeps the GSettings fallback off dconf and its bus.
    GSETTINGS_BACKEND=memory "$here/scripts/with-display.sh" --new-display "$b/tests/appearance_bench" "$ticks" |
      sed "s|^|$b |" >>"$out"
  done
  i=$((i + 1))
done
awk -v build="$build" -v other="$other" '
  function median(list,   n, a, i, j, t) {
    n = split(list, a, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  {
    for (f = 3; f <= NF; f++) { split($f, kv, "="); v[$1, $2, kv[1]] = v[$1, $2, kv[1]] " " kv[2] }
    if (!(($2) in seen)) { seen[$2] = 1; phases[++np] = $2 }
  }
  END {
    printf "%-12s %-7s %12s", "phase", "", "this build"
    if (other != "") printf " %12s %8s", "other build", "ratio"
    printf "\n"
    for (p = 1; p <= np; p++) {
      ph = phases[p]
      n = split("median p95 max seen", keys, " ")
      for (k = 1; k <= n; k++) {
        unit = keys[k] == "seen" ? "ms" : "us"
        a = median(v[build, ph, keys[k]])
        printf "%-12s %-7s %9.1f %s", ph, keys[k], a, unit
        if (other != "") {
          b = median(v[other, ph, keys[k]])
          printf " %9.1f %s %8s", b, unit, (b > 0 ? sprintf("%.3fx", a / b) : "-")
        }
        printf "\n"
      }
    }
  }' "$out"
rm -f "$out"
