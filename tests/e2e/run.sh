#!/usr/bin/env bash
# Runs the end-to-end tests; exits non-zero when any fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
node --test tests/e2e/browser/
