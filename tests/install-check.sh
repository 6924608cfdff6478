#!/usr/bin/env bash
# Installs a finished build into a staging prefix, moves the build folder
# out of the way and starts the installed game the way a player would: it
# must find its data, samples, languages and help without the build tree,
# and the staged tree must hold nothing of the build and nothing only a
# developer needs.
#   tests/install-check.sh BUILD_DIR
set -euo pipefail
build=$(realpath "${1:?usage: $0 BUILD_DIR}")
stage=$(mktemp -d /tmp/velor-stage.XXXXXX)
away="$build.moved-away"
restore() {
  [ -d "$away" ] && mv "$away" "$build"
  rm -rf "$stage"
}
trap restore EXIT

cmake --install "$build" --prefix "$stage/usr" >/dev/null
fail() { echo "install check: $*" >&2; exit 1; }

# Nothing only a developer needs, and no path into the build tree.
junk=$(find "$stage" \( -name README -o -name '.*' -o -name 'velor_tests' -o -name 'gen-*' \) -print)
[ -z "$junk" ] || fail "installed but not needed: $junk"
if grep -rlF "$build" "$stage" >/dev/null; then
  fail "refers to the build tree: $(grep -rlF "$build" "$stage" | head -3)"
fi

mv "$build" "$away"
home="$stage/home"
mkdir -p "$home"
run() {
  env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$stage/run" \
    QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 "$@"
}
mkdir -p -m 700 "$stage/run"
game="$stage/usr/bin/velor-jigsaw"

run "$game" --version
run "$game" --check-install || fail "the installed game misses its data"

# The real start: splash, main window and open dialog. It must still be
# running when the time is up, and its first run must have filled the
# player's folders from the installed data.
status=0
run timeout 12 "$game" >"$stage/out.txt" 2>&1 || status=$?
[ "$status" -eq 124 ] || { cat "$stage/out.txt" >&2; fail "the game ended with status $status"; }
user="$home/Documents/Orbane Games/Velor Jigsaw Holvane"
jigsaws=$(find "$user/Jigsaws" -name '*.vlr' | wc -l)
shipped=$(find "$stage/usr/share/velor-jigsaw/jigsaws" -name '*.vlr' | wc -l)
[ "$jigsaws" -ge "$shipped" ] && [ "$shipped" -gt 0 ] ||
  fail "the first run copied $jigsaws of $shipped sample jigsaws"
games=$(find "$stage/usr/share/velor-jigsaw/jigsaws" -name '*.sv1' | wc -l)
copied=$(find "$user/Saved Games" -name '*.sv1' ! -name 'autosaved.sv1' | wc -l)
[ "$copied" -ge "$games" ] || fail "the first run copied $copied of $games sample saved games"
echo "install check: the installed game found its data ($shipped jigsaws, $games saved games)"
