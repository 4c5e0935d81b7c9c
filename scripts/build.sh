#!/usr/bin/env bash
# Builds the web app into dist/ and the native project into build/: everything, or only the
# targets named (`bash scripts/build.sh wisplet` builds the program without its tests and
# benchmarks).
# Nothing is rebuilt that has not changed: the web build is skipped while its inputs (sources,
# package lock, configuration and the VITE_ build settings) are the same as at the last build.
set -euo pipefail
cd "$(dirname "$0")/.."

web_inputs_digest() {
  {
    find web vite.config.ts tsconfig.json package.json package-lock.json -type f -print0 \
      | LC_ALL=C sort -z | xargs -0 sha256sum
    env | LC_ALL=C grep '^VITE_' | LC_ALL=C sort || true
  } | sha256sum | cut -d' ' -f1
}

mkdir -p build
stamp=build/web-inputs.sha256
digest=$(web_inputs_digest)
if [ -f dist/index.html ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$digest" ]; then
  echo "web app unchanged; dist/ kept"
else
  rm -f "$stamp"
  npm run build
  echo "$digest" > "$stamp"
fi
cmake -S native -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
targets=()
if [ $# -gt 0 ]; then targets=(--target "$@"); fi
cmake --build build -j"$(nproc)" "${targets[@]}"
