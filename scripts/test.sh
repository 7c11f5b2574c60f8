#!/usr/bin/env bash
# Sets up, builds and runs every test; non-zero exit on any failure.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TALVOR_BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh" "$@"
export QT_QPA_PLATFORM=offscreen
# Keep the tests away from the user's own key file and data.
export XDG_CONFIG_HOME="$(mktemp -d)"
export XDG_DATA_HOME="$(mktemp -d)"
trap 'rm -rf "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"' EXIT
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 300
