#!/usr/bin/env bash
# Fails when a native source includes a header of a layer above its own. Layers, from the bottom:
#   util      codecs, URL parser, spawner: includes nothing of the project but util
#   platform  interfaces to the desktop and their Linux implementations (+ config)
#   state     the shared AppState
#   core      runtime, command ABI, dispatcher, main-thread poster
#   commands  the command families (+ config)
#   bridge    the page<->native wire: ipc gate, answer scripts, assets (+ config)
#   app       start-up, setup, background tasks, menu: may include every layer
# Usage: scripts/check-layers.sh [source-root]   (default: the repository's src/)
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)/src}"

declare -A allowed=(
  [util]="util"
  [platform]="util platform config"
  [state]="util state"
  [core]="util platform state core"
  [commands]="util platform state core commands config"
  [bridge]="util platform state core bridge config"
  [app]="util platform state core commands bridge app config"
)

status=0
for layer in "${!allowed[@]}"; do
  [[ -d "$root/$layer" ]] || continue
  # Every project include: `#include "folder/...`.
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    target=$(sed -E 's/^[^"]*"([^/"]+)\/.*/\1/' <<<"${rest#*:}")
    ok=0
    for a in ${allowed[$layer]}; do [[ "$target" == "$a" ]] && ok=1; done
    if ((!ok)); then
      echo "layers: ${file#"$root"/}:$line: $layer includes $target/ (allowed: ${allowed[$layer]})" >&2
      status=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' "$root/$layer" \
             --include='*.h' --include='*.cpp' --include='*.inc' || true)
done
# A folder of src/ that is no layer has no rule yet: name it above.
for dir in "$root"/*/; do
  name=$(basename "$dir")
  [[ -n "${allowed[$name]+x}" ]] || { echo "layers: src/$name/ is in no layer" >&2; status=1; }
done
((status == 0)) && echo "layers: every include points down"
exit $status
