#!/usr/bin/env bash
# Runs the end-to-end tests under a private X server: Xvfb, the openbox window manager, the
# trayer system tray and a D-Bus session bus, all stopped again at the end. The desktop tests
# start the real program (build/bin/wisplet, or $WISPLET_BIN); the browser tests drive chromium.
#
#   bash tests/e2e/run.sh            every test in tests/e2e/desktop/ and tests/e2e/browser/
#   bash tests/e2e/run.sh --bench    the desktop benchmarks instead (they print their figures)
#   bash tests/e2e/run.sh --bench bars   only the benchmarks whose file name holds "bars"
#   bash tests/e2e/run.sh FILE...        only these test files (the reliability run uses this)
#
# Exits with node's status; node's own summary is the last thing printed.
set -uo pipefail
cd "$(dirname "$0")/../.."

# Run in a network namespace of our own where we may (root), so the fixed loopback ports of the
# sign-in listener and the servers the tests start never meet another run on the same machine.
if [ -z "${WISPLET_E2E_NETNS:-}" ] && [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null 2>&1 \
   && unshare --net true 2>/dev/null; then
  export WISPLET_E2E_NETNS=1
  exec unshare --net bash -c 'ip link set lo up 2>/dev/null; bash tests/e2e/connected-netns.sh; exec bash "$0" "$@"' "$0" "$@"
fi

mode=test
bench_only=""
if [ "${1:-}" = "--bench" ]; then mode=bench; bench_only="${2:-}"; fi

work=$(mktemp -d /tmp/wisplet-e2e.XXXXXX)
pids=()
cleanup() {
  local pid
  for ((i=${#pids[@]}-1; i>=0; i--)); do
    pid=${pids[i]}
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  if [ -n "${DBUS_SESSION_BUS_PID:-}" ]; then kill "$DBUS_SESSION_BUS_PID" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks the first free display number itself and writes it to a pipe, so two runs started
# at the same moment never race for one number.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
display=""
read -r -t 10 display <&"$display_fd" || true
exec {display_fd}<&-
if [ -z "$display" ] || [ ! -e "/tmp/.X11-unix/X${display}" ]; then
  # Seen now and then on a loaded machine; say which part was missing.
  if kill -0 "${pids[0]}" 2>/dev/null; then xvfb_state=running; else xvfb_state=ended; fi
  echo "Xvfb did not start: display '${display}', its socket $([ -e "/tmp/.X11-unix/X${display}" ] && echo there || echo missing)," \
    "Xvfb ${xvfb_state} after ${SECONDS} s" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":${display}"

eval "$(dbus-launch --sh-syntax)"
export DBUS_SESSION_BUS_ADDRESS DBUS_SESSION_BUS_PID

openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
trayer --edge top --align right --widthtype pixel --width 120 --heighttype pixel --height 24 \
  >"$work/trayer.log" 2>&1 &
pids+=($!)
sleep 0.5

targets=()
if [ "$mode" = bench ]; then
  status=0
  for bench in tests/e2e/desktop/bench/*${bench_only}*.bench.mjs; do
    node "$bench" || status=1
  done
  exit $status
fi
if [ "$mode" = test ] && [ $# -gt 0 ]; then
  targets=("$@")  # chosen test files only
else
  for dir in tests/e2e/desktop tests/e2e/browser; do
    if compgen -G "$dir/*.test.mjs" >/dev/null; then targets+=("$dir/"); fi
  done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "no end-to-end tests found" >&2
  exit 1
fi
node --test --test-concurrency=1 "${targets[@]}"
status=$?
exit $status
