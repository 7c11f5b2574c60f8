# Sourced by the scripts that run talvor-sim as a program.
# start_simulator OUTDIR COMMAND...: starts COMMAND (talvor-sim --listen 127.0.0.1:0 ...,
# perhaps behind env) in the background, stdout and stderr in OUTDIR/sim.out and sim.err,
# and waits up to ten seconds for its "listening on" line. Sets sim_pid and sim_port;
# sim_port is empty when it did not start (sim.err says why).
start_simulator() {
  local outdir="$1" line
  shift
  "$@" >"$outdir/sim.out" 2>"$outdir/sim.err" &
  sim_pid=$!
  sim_port=""
  for _ in $(seq 1 100); do
    line="$(head -n 1 "$outdir/sim.out" 2>/dev/null || true)"
    case "$line" in
      "listening on 127.0.0.1:"*) sim_port="${line##*:}"; return 0 ;;
    esac
    kill -0 "$sim_pid" 2>/dev/null || return 0
    sleep 0.1
  done
}

# stop_simulator: ends the simulator start_simulator started, when it still runs.
stop_simulator() {
  if [ -n "${sim_pid:-}" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=""
  fi
}
