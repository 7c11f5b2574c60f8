#!/usr/bin/env bash
# Builds the Debian package: a Release build of what the package holds, in its own build
# directory, then CPack. Prints the path of the .deb as its last line.
# Usage: bash scripts/package.sh [extra cmake -D options]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TALVOR_PACKAGE_BUILD_DIR:-$root/build-package}"

TALVOR_SETUP_PACKAGES_ONLY=1 bash "$root/scripts/setup.sh"

generator=()
if [ ! -f "$build/CMakeCache.txt" ]; then
  generator=(-G Ninja)
fi
# install must not wait for the tests and benchmarks: only what the package holds is built.
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DTALVOR_BENCH=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON "$@"
cmake --build "$build" --parallel "$(nproc)" --target talvor_installed

rm -f "$build"/talvor_*.deb
(cd "$build" && cpack -G DEB)
deb="$(ls "$build"/talvor_*.deb)"
echo "$deb"
