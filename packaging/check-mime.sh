#!/bin/sh
# Builds a MIME database from the file types alone and asks GIO, as a file
# manager would, what type real files have: by their magic when the name
# says nothing, by the extension otherwise.
# Usage: check-mime.sh MIME_XML JIGSAW_FILE SAVED_GAME_FILE
set -eu
xml=$1
jigsaw=$2
saved=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if command -v xmllint >/dev/null 2>&1; then
  xmllint --noout "$xml"
fi
mkdir -p "$tmp/mime/packages" "$tmp/files"
cp "$xml" "$tmp/mime/packages/"
if ! out=$(XDG_DATA_HOME="$tmp" XDG_DATA_DIRS="$tmp" update-mime-database "$tmp/mime" 2>&1) || [ -n "$out" ]; then
  printf 'update-mime-database:\n%s\n' "$out"
  exit 1
fi

cp "$jigsaw" "$tmp/files/jigsaw"
cp "$saved" "$tmp/files/saved"
# The jigsaw magic without its NUL must not pass for a jigsaw.
printf 'VELOR1.0X\001\002\003\004\377\376' >"$tmp/files/almost"
printf 'VELORSLV1.\001\002\003\004\377\376' >"$tmp/files/almost-saved"
printf 'not a jigsaw\n' >"$tmp/files/named.vlr"
printf 'not a saved game\n' >"$tmp/files/named.sv1"

status=0
check() { # FILE EXPECTED [not]
  got=$(GIO_USE_VFS=local XDG_DATA_HOME="$tmp" XDG_DATA_DIRS="$tmp" \
        gio info -a standard::content-type "$tmp/files/$1" |
        sed -n 's/^ *standard::content-type: //p')
  if [ "${3:-}" = not ]; then
    [ "$got" != "$2" ] && return 0
  else
    [ "$got" = "$2" ] && return 0
  fi
  printf '%s: content type %s, expected %s%s\n' "$1" "$got" "${3:+not }" "$2"
  status=1
}
check jigsaw application/x-velor-jigsaw
check saved application/x-velor-saved-game
check almost application/x-velor-jigsaw not
check almost-saved application/x-velor-saved-game not
check named.vlr application/x-velor-jigsaw
check named.sv1 application/x-velor-saved-game
exit $status
