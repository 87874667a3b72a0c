#!/usr/bin/env bash
# scripts/run builds every program README.md's examples run from the build folder, and starts
# the window in build/run/ against the simulated radio. Run in a copy of the script whose
# installer and cmake are stand-ins: cmake records its arguments and "builds" programs that
# only say they ran.
set -euo pipefail
repo=$1
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
fail() {
  echo "scripts/run: $*" >&2
  exit 1
}

mkdir -p "$fake/tree/scripts" "$fake/tree/data" "$fake/bin"
cp "$repo/scripts/run" "$fake/tree/scripts/run"
cp "$repo/data/torvel.configuration.K40" "$repo/data/sample.eep" "$fake/tree/data/"
printf '#!/bin/sh\nexit 0\n' >"$fake/tree/scripts/install-deps"
cat >"$fake/bin/cmake" <<'CMAKE'
#!/usr/bin/env bash
echo "$*" >>"$FAKE_LOG"
[ "$1" = --build ] || exit 0
build=$2
mkdir -p "$build/sim" "$build/src/app" "$build/src/cli"
# The simulated radio makes its link, as the real one does, and stays until ended.
printf '#!/bin/sh\n[ "$1" = --link ] && : >"$2"\necho sim >>"%s"\nexec sleep 30\n' "$FAKE_LOG" \
  >"$build/sim/k40_radio_sim"
printf '#!/bin/sh\necho "window in $(pwd)" >>"%s"\n' "$FAKE_LOG" >"$build/src/app/programmator_k40"
chmod +x "$build/sim/k40_radio_sim" "$build/src/app/programmator_k40"
CMAKE
chmod +x "$fake/bin/cmake" "$fake/tree/scripts/install-deps"

log=$fake/log
(cd "$fake/tree" && PATH="$fake/bin:$PATH" FAKE_LOG=$log QT_QPA_PLATFORM=offscreen \
  timeout 60 bash scripts/run) || fail "status $?"

built=$(grep -- '^--build' "$log") || fail "nothing built"
# The programs README.md's examples run from the build folder (benchmarks and tests aside),
# by their targets.
for target in $(grep -oE 'build/(src|sim)/[a-z/]*[a-z0-9_]+' "$repo/README.md" | sort -u \
                | xargs -n1 basename); do
  grep -qw -- "$target" <<<"$built" || fail "README.md runs $target, which is not built: $built"
done
grep -qw -- k40 <<<"$built" || fail "k40 is not built: $built"
grep -qx sim "$log" || fail "the simulated radio did not start"
grep -q "^window in .*/build/run$" "$log" || fail "the window did not start in build/run: $(cat "$log")"
[ -f "$fake/tree/build/run/radio.eep" ] && [ -f "$fake/tree/build/run/torvel.txt" ] \
  || fail "build/run lacks the radio's image or the port settings"
