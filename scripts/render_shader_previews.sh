#!/usr/bin/env bash
# Renders the retro settings' shader pictures: one test scene through each shader of the settings'
# table (core/src/retro/settings_table.cpp), by the player's own preset runtime, into
# app/assets/retro_shaders/<id>.png. The presets are the slang shaders the Online Updater
# downloads; point this at that folder (the one holding crt/…).
#
#   scripts/render_shader_previews.sh <shaders folder> [<out folder>]
#
# VT_SHADER_PREVIEW names the renderer; by default build/player/tools/vt_shader_preview, built
# when missing. A shader whose preset isn't in the folder is named and skipped; the exit status is
# then 1, so a partial set is never mistaken for a whole one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
shaders=${1:?usage: render_shader_previews.sh <shaders folder> [<out folder>]}
out=${2:-$root/app/assets/retro_shaders}
tool=${VT_SHADER_PREVIEW:-$root/build/player/tools/vt_shader_preview}
if [[ ! -x $tool ]]; then
  cmake --build "$root/build" --target vt_shader_preview >/dev/null
fi
[[ -d $shaders ]] || { echo "$shaders isn't a folder" >&2; exit 2; }
mkdir -p "$out"

# id<TAB>preset for each row of the table; "off" has no preset.
rows=$(awk '/kShaders\[\] = \{/ {on = 1; next} on && /^\};/ {exit}
            on && match($0, /\{"[^"]+", "[^"]*", "[^"]*"/) {
              split(substr($0, RSTART + 1, RLENGTH - 1), f, "\", \"");
              gsub(/"/, "", f[1]); gsub(/"/, "", f[3]); print f[1] "\t" f[3] }' \
       "$root/core/src/retro/settings_table.cpp")
[[ -n $rows ]] || { echo "no shaders found in the settings table" >&2; exit 2; }

missing=0
while IFS=$'\t' read -r id preset; do
  if [[ -z $preset ]]; then
    "$tool" "$out/$id.png"
  elif [[ -f $shaders/$preset ]]; then
    "$tool" "$out/$id.png" "$shaders/$preset"
  else
    echo "$id: $preset isn't in $shaders; skipped" >&2
    missing=1
    continue
  fi
  echo "$id.png"
done <<<"$rows"
exit $missing
