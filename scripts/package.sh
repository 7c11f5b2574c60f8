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
# Debian's hardening flags, all of them (bind now too). CMake reads no CPPFLAGS, so they go
# in front of the compiler flags (-D_FORTIFY_SOURCE); the Release -O3 comes after -O2 and
# keeps the fortified calls, which need an optimising build. Given on every configure, so an
# existing build directory gets them too.
export DEB_BUILD_MAINT_OPTIONS="hardening=+all${DEB_BUILD_MAINT_OPTIONS:+ $DEB_BUILD_MAINT_OPTIONS}"
flags() { dpkg-buildflags --get "$1"; }
cppflags="$(flags CPPFLAGS)"
ldflags="$(flags LDFLAGS)"
# install must not wait for the tests and benchmarks: only what the package holds is built.
# The strip of the install also drops the .comment and .note sections, as Debian's does.
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_C_FLAGS="$cppflags $(flags CFLAGS)" -DCMAKE_CXX_FLAGS="$cppflags $(flags CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" \
  -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" -DCMAKE_STRIP="$root/packaging/strip" \
  -DTALVOR_BENCH=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON "$@"
cmake --build "$build" --parallel "$(nproc)" --target talvor_installed

rm -f "$build"/talvor_*.deb
(cd "$build" && cpack -G DEB)
deb="$(ls "$build"/talvor_*.deb)"
echo "$deb"
