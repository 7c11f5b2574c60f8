#!/usr/bin/env bash
# Installs the Debian packages Talvor needs (when missing), then configures and builds.
# Usage: bash scripts/setup.sh [extra cmake -D options]
# TALVOR_SETUP_PACKAGES_ONLY=1 installs the packages and stops (scripts/package.sh).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TALVOR_BUILD_DIR:-$root/build}"

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-translations-l10n libgl-dev
  libsodium-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  sqlite3 libsqlite3-dev
  # talvor-cli export --format xlsx; its tests read the workbook back with unzip
  libxlsxwriter-dev unzip
  # the second engine: its Qt driver, and the server the tests start in a throwaway cluster
  # (pg_virtualenv comes with postgresql-common)
  libqt6sql6-psql postgresql postgresql-common
  # the PostgreSQL benchmarks' floor: plain libpq
  libpq-dev
  # the Debian package and its checks (scripts/package.sh, scripts/check-package.sh)
  dpkg-dev desktop-file-utils systemd file lintian appstream
  # The metric-compatible faces that stand in for the windows' fonts (app/ui/main.cpp).
  fonts-liberation2
  # Qt's SVG image and icon plugins: the windows' icon is the menu entry's SVG.
  libqt6svg6
  # The guide's screenshots (scripts/screenshots.sh): the real windows on a virtual display.
  xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
  else
    echo "setup: these packages are missing and installing them needs root. Run:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    echo "then run this script again." >&2
    exit 1
  fi
fi

if [ "${TALVOR_SETUP_PACKAGES_ONLY:-}" = 1 ]; then
  exit 0
fi

generator=()
if [ ! -f "$build/CMakeCache.txt" ]; then
  generator=(-G Ninja)
fi
cmake -S "$root" -B "$build" "${generator[@]}" "$@"
cmake --build "$build" --parallel "$(nproc)"
