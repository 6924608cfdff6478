#!/bin/sh
# Formats each manual page as groff and as man(1) would, with every warning
# on; any message at all fails. Usage: check-man.sh PAGE...
set -u
status=0
for page in "$@"; do
  if ! out=$(LC_ALL=C.UTF-8 groff -man -ww -z "$page" 2>&1) || [ -n "$out" ]; then
    printf '%s: groff:\n%s\n' "$page" "$out"
    status=1
  fi
  if command -v man >/dev/null 2>&1; then
    if ! out=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
               man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) || [ -n "$out" ]; then
      printf '%s: man:\n%s\n' "$page" "$out"
      status=1
    fi
  fi
done
exit $status
