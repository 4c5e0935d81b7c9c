#!/usr/bin/env bash
# The reliability run: the slow fault probes against the real program under a private X server
# (through tests/e2e/run.sh), each printing how often it tried and how often the program failed.
# Counts can be changed with WISPLET_RELIABILITY_KILLS (200), _STOPS (3), _EDITS (5), _RACES (20).
#
#   bash tests/reliability/run.sh            every probe
#   bash tests/reliability/run.sh FILE…      only these probes
set -uo pipefail
cd "$(dirname "$0")/../.."
probes=("$@")
if [ ${#probes[@]} -eq 0 ]; then probes=(tests/reliability/*.probe.mjs); fi
log=$(mktemp /tmp/wisplet-reliability.XXXXXX)
bash tests/e2e/run.sh "${probes[@]}" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
echo
echo "=== reliability counts ==="
grep -o 'reliability: .*' "$log" || echo "no probe reported"
rm -f "$log"
exit "$status"
