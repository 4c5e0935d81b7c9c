#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs every test suite: the native unit tests
# (ctest), the web unit tests (vitest), the sync service tests (the stand-in on a real PostgreSQL),
# the build's own tests (nothing rebuilt that did not change) and the end-to-end tests (browser and
# desktop).
# Exits non-zero when any suite fails; every suite runs even when an earlier one failed.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh || exit 1
# The program under test talks to the sync service stand-in that a desktop test starts on this
# fixed loopback port inside the end-to-end network namespace. These are test settings of this
# build only (the product's own build names no service); unit tests and the browser tests, which
# build the app themselves, do not see them.
test_build_settings=(
  VITE_WISPLET_SYNC_URL=http://127.0.0.1:54321
  VITE_WISPLET_SYNC_KEY=wisplet-test-publishable-key
  VITE_WISPLET_APP_URL=http://127.0.0.1:54322/app/
  VITE_WISPLET_SITE_URL=http://127.0.0.1:54322
)
env "${test_build_settings[@]}" bash scripts/build.sh || exit 1

status=0
run_suite() {
  local name=$1; shift
  echo "=== $name ==="
  if ! "$@"; then
    echo "=== $name FAILED ==="
    status=1
  fi
}

run_suite "native unit tests" ctest --test-dir build --output-on-failure -j"$(nproc)"
run_suite "web unit tests" npx vitest run
run_suite "sync service tests" node --test --test-concurrency=2 service/tests/
# The build tests rebuild with the same settings, so the program the end-to-end tests run is the
# one built above.
run_suite "build tests" env "${test_build_settings[@]}" node --test --test-concurrency=1 tests/build/
if [ -f tests/e2e/run.sh ]; then
  run_suite "end-to-end tests" bash tests/e2e/run.sh
fi
exit $status
