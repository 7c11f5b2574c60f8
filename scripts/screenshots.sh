#!/usr/bin/env bash
# Makes the operator's guide's pictures again (docs/images/*.png): a simulated terminal,
# a database filled through talvor-cli (terminals, a transfer, bells, personnel), then every
# window opened on it by build/bin/talvor_screenshots under a virtual display (Xvfb), with
# the fonts, translation and icon the program uses.
# Usage: bash scripts/screenshots.sh [OUTDIR]   (default docs/images)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TALVOR_BUILD_DIR:-$root/build}"
out="$(realpath -m "${1:-$root/docs/images}")"
# shellcheck source=scripts/simulator.sh
source "$root/scripts/simulator.sh"

bash "$root/scripts/setup.sh" >/dev/null
mkdir -p "$out"
work="$(mktemp -d)"
sim_pid=""
cleanup() {
  stop_simulator
  rm -rf "$work"
}
trap cleanup EXIT

# Names as a terminal holds them (the Turkish code page, at most 8 letters here).
cat >"$work/state.json" <<'JSON'
{
  "machineNumber": 1,
  "names": [
    { "enrollNumber": 1, "name": "AYŞE" }, { "enrollNumber": 2, "name": "MEHMET" },
    { "enrollNumber": 3, "name": "ÇAĞLA" }, { "enrollNumber": 4, "name": "İSMAİL" },
    { "enrollNumber": 5, "name": "GÜLŞEN" }, { "enrollNumber": 6, "name": "ONUR" }
  ]
}
JSON
start_simulator "$work" "$build/bin/talvor-sim" --listen 127.0.0.1:0 --state "$work/state.json" \
  --generate-logs 48 --generate-users 6
[ -n "$sim_port" ] || { echo "screenshots: simulator did not start: $(cat "$work/sim.err")" >&2; exit 1; }

export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/share"
export QUORVIL_CONNECT_TIMEOUT_MS=300 QUORVIL_IO_TIMEOUT_MS=1000
data="$work/data"
cli() { "$build/bin/talvor-cli" --data-dir "$data" -q "$@"; }
# A port nobody listens on: the terminals that are switched off today.
closed=$((sim_port == 65535 ? sim_port - 1 : sim_port + 1))
logs="$work/kayitlar"
mkdir -p "$logs"
cli add-terminal --number 1 --name "Giriş" --ip 127.0.0.1 --port "$sim_port" --log-file "$logs/giris.txt"
cli add-terminal --number 2 --name "Yemekhane" --ip 127.0.0.1 --port "$closed" --log-file "$logs/yemekhane.txt"
cli add-terminal --number 3 --name "Arka Kapı" --com Com1 --baud 9600 --log-file "$logs/arka.txt"
n=4
for name in Depo "Üretim 1" "Üretim 2" Ofis Otopark Laboratuvar Sevkiyat "Bakım" Kalite; do
  cli add-terminal --number "$n" --name "$name" --ip "192.168.1.$((200 + n))" --port 4370 \
    --log-file "$logs/$n.txt" --hidden
  n=$((n + 1))
done
# Exit status 1: two terminals are not reached, as the main window then shows.
cli transfer --keep >/dev/null || [ $? = 1 ]
cli bells "Giriş" --set 08:00,10:00,10:15,12:00,13:00,15:00,15:15,17:30 --duration 5 >/dev/null
cli personnel fetch "Giriş" >/dev/null

xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb LANG=tr_TR.UTF-8 \
  "$build/bin/talvor_screenshots" "$data" "$out"
