#!/usr/bin/env bash
# Runs the personnel benchmarks against one simulated terminal of 10,000 users (30,000
# enrollments, names included) started as its own process, so the window's memory is the
# window's alone; then the send of those rows to a second, empty terminal.
# Usage: bench/personnel/run.sh [BUILD_DIR]
set -euo pipefail
build="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build}"
work="$(mktemp -d)"
trap 'kill "$sim" ${target:+"$target"} 2>/dev/null || true; rm -rf "$work"' EXIT
"$build/bin/bench_personnel" state "$work/state.json"
"$build/bin/talvor-sim" --listen 127.0.0.1:0 --state "$work/state.json" >"$work/sim.out" &
sim=$!
for _ in $(seq 100); do grep -q listening "$work/sim.out" 2>/dev/null && break; sleep 0.1; done
port="$(sed -n 's/^listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$work/sim.out")"
"$build/bin/bench_personnel" fetch "$port" 3
mkdir -p "$work/data"
# The rows on the PC first (the fetch stores them), then the window lists them and the terminal's again.
QT_QPA_PLATFORM=offscreen "$build/bin/bench_personnel" window "$port" "$work/data" >/dev/null
QT_QPA_PLATFORM=offscreen /usr/bin/time -v "$build/bin/bench_personnel" window "$port" "$work/data" 2>"$work/time.txt"
grep -E "Maximum resident" "$work/time.txt"
# Every row on the PC to an empty terminal: the session alone, then the window twice.
"$build/bin/talvor-sim" --listen 127.0.0.1:0 >"$work/target.out" &
target=$!
for _ in $(seq 100); do grep -q listening "$work/target.out" 2>/dev/null && break; sleep 0.1; done
port="$(sed -n 's/^listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$work/target.out")"
QT_QPA_PLATFORM=offscreen "$build/bin/bench_personnel" send "$port" "$work/data"
