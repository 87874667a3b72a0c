#!/usr/bin/env bash
# The layers point one way: a folder of src/ includes only headers of its own folder and of
# the folders before it in the README's folder table; the window's folders never use the
# command line's.
set -euo pipefail
src=$1
order=(markup station model link form cli log ui app resources)
status=0
for i in "${!order[@]}"; do
  folder=${order[$i]}
  allowed=" ${order[*]:0:$((i + 1))} "
  [ $i -gt 5 ] && allowed=${allowed/ cli / }
  for file in "$src/$folder"/*.cpp "$src/$folder"/*.h; do
    [ -e "$file" ] || continue
    while read -r header; do
      for owner in "${order[@]}"; do
        if [ -f "$src/$owner/$header" ] && [[ $allowed != *" $owner "* ]]; then
          echo "${file#"$src"/} includes $owner/$header, a layer above it" >&2
          status=1
        fi
      done
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
  done
done
exit $status
