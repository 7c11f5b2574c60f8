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
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 300 -LE postgres

# The suites of the data store and its users once more on PostgreSQL, on the server that
# libpq's PG* variables name (pg_virtualenv sets them; .ci/run runs this script under it).
# TALVOR_TEST_POSTGRES=required makes a server that does not answer a failure.
if command -v pg_isready >/dev/null && pg_isready -q -t 10; then
  echo "test: PostgreSQL round on ${PGHOST:-the local socket}:${PGPORT:-5432}"
  ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 300 -L postgres
elif [ "${TALVOR_TEST_POSTGRES:-}" = required ]; then
  echo "test: no PostgreSQL server answers (${PGHOST:-the local socket}:${PGPORT:-5432}), and the round is required" >&2
  exit 1
else
  echo "test: PostgreSQL round skipped: no server answers (${PGHOST:-the local socket}:${PGPORT:-5432});" \
       "run it with: pg_virtualenv bash scripts/test.sh"
fi
