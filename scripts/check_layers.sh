#!/bin/bash
# Fails when a file of src/ includes one of a layer above its own, or one of
# src/document/ a header of the toolkit beyond its base library. The
# layers, from the top: app, frame, then grid and dialogs side by side, then
# document. A layer may include its own files and those of the layers below.
set -euo pipefail
cd "$(dirname "$0")/../src"

rank() {
  case "$1" in
    app) echo 3 ;;
    frame) echo 2 ;;
    grid | dialogs) echo 1 ;;
    document) echo 0 ;;
    *) echo "unknown layer: $1" >&2; exit 2 ;;
  esac
}

shopt -s globstar
bad=0
for file in **/*.h **/*.cpp; do
  layer="${file%%/*}"
  while IFS= read -r target; do
    [ "$target" = "$layer" ] && continue
    if [ "$(rank "$target")" -ge "$(rank "$layer")" ]; then
      echo "src/$file includes from $target/, a layer that is not below $layer/" >&2
      bad=1
    fi
  done < <(sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z]*\)/.*|\1|p' "$file")
done

# The document knows no windows: of the toolkit, it includes only headers
# of its base library (strings, files, logging, time, threads).
base_headers=" string filename log file ffile filefn utils dir timer debug datetime strconv buffer arrstr
  textfile stopwatch thread crt defs stream wfstream intl tokenzr hashmap "
for file in document/**/*.h document/**/*.cpp; do
  while IFS= read -r header; do
    case "$base_headers" in
      *" $header "*) ;;
      *)
        echo "src/$file includes <wx/$header.h>, which is not of the toolkit's base library" >&2
        bad=1
        ;;
    esac
  done < <(sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*<wx/\([a-z/]*\)\.h>.*|\1|p' "$file")
done
exit "$bad"
