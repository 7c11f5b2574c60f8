#!/usr/bin/env bash
# The main job end to end, without a display: builds Talvor, starts the terminal
# simulator with generated attendance records, defines it in a fresh data directory,
# transfers its log and shows what was written.
# Usage: bash scripts/demo.sh [RECORDS]   (default 1000)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TALVOR_BUILD_DIR:-$root/build}"
records="${1:-1000}"
case "$records" in
  ''|*[!0-9]*) echo "demo: kayıt sayısı bir sayı olmalı: $records" >&2; exit 2 ;;
esac

bash "$root/scripts/setup.sh"

work="$(mktemp -d)"
data="$work/data"
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT

# The demo's own key file, so the user's configuration is left alone.
export XDG_CONFIG_HOME="$work/config"

. "$root/scripts/simulator.sh"
start_simulator "$work" "$build/bin/talvor-sim" --listen 127.0.0.1:0 --generate-logs "$records"
port="$sim_port"
if [ -z "$port" ]; then
  echo "demo: simülatör başlatılamadı" >&2
  cat "$work/sim.err" >&2 || true
  exit 1
fi
echo "demo: simülatör 127.0.0.1:$port adresinde, $records kayıt"
echo "demo: veri dizini $data"

cli=("$build/bin/talvor-cli" --data-dir "$data")
"${cli[@]}" init
"${cli[@]}" add-terminal --number 1 --name "Simülatör" --ip 127.0.0.1 --port "$port" \
  --log-file "$work/simulator.txt"
"${cli[@]}" terminals

status=0
"${cli[@]}" transfer || status=$?

echo
echo "== $work/simulator.txt (ilk satırlar)"
head -n 5 "$work/simulator.txt" 2>/dev/null || echo "(dosya yok)"
backup="$(ls "$data"/*Yedek.bak 2>/dev/null | head -n 1 || true)"
echo "== ${backup:-yedek dosyası} (ilk satırlar)"
if [ -n "$backup" ]; then head -n 5 "$backup"; else echo "(dosya yok)"; fi
exit "$status"
