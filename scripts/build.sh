#!/usr/bin/env bash
# Builds the web app into dist/ and the native program into build/bin/wisplet.
set -euo pipefail
cd "$(dirname "$0")/.."
npm run build
cmake -S native -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
