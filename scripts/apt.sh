# shellcheck shell=bash
# Installing Debian packages, shared by scripts/install-deps.sh and
# scripts/build-deb.sh: sourced, not run. apt-get runs as root, through
# sudo when the script is not run as root.

# The given packages that are not installed, one per line.
apt_missing() {
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
      printf '%s\n' "$p"
    fi
  done
}

apt_as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo DEBIAN_FRONTEND=noninteractive apt-get "$@"
  else
    echo "error: need root or sudo to run: apt-get $*" >&2
    exit 1
  fi
}

# The package lists are read once per script run.
apt_update_once() {
  if [ -z "${APT_UPDATED:-}" ]; then
    apt_as_root update -q
    APT_UPDATED=1
  fi
}

apt_install_missing() {
  local missing
  mapfile -t missing < <(apt_missing "$@")
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  apt_update_once
  apt_as_root install -y -q --no-install-recommends "${missing[@]}"
}
