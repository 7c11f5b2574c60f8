#!/usr/bin/env bash
# Sets up, builds and starts Talvor on a fresh data directory.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TALVOR_BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh"
data="$(mktemp -d)"
echo "demo: data directory $data"
exec "$build/bin/talvor" --data-dir "$data"
