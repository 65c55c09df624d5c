#!/usr/bin/env bash
# Runs a Node script of the browser tests: run.sh DEPS_DIR SCRIPT [args...]. The pinned npm
# packages are installed into DEPS_DIR (normally in the build folder) when missing or changed.
# Exits 77 (a skip for CTest) where the system's Chromium or Node is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
deps=$1; shift
chromium=${QM_CHROMIUM:-/usr/bin/chromium}
if [ ! -x "$chromium" ]; then
  echo "SKIP: no Chromium at $chromium (apt-get install chromium); the browser tests need it"
  exit 77
fi
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "SKIP: no node/npm (apt-get install nodejs npm); the browser tests need them"
  exit 77
fi
if [ "$(node -p 'process.versions.node.split(".")[0]')" -lt 20 ]; then
  echo "the browser tests need Node.js 20 or newer (playwright-core); this is $(node --version)"
  exit 1
fi
mkdir -p "$deps"
(
  flock 9
  if ! cmp -s "$here/package-lock.json" "$deps/package-lock.json" || [ ! -d "$deps/node_modules" ]; then
    cp "$here/package.json" "$here/package-lock.json" "$deps/"
    echo "installing the pinned browser-test packages into $deps"
    (cd "$deps" && npm ci --no-audit --no-fund --loglevel=error) || {
      echo "npm ci failed: the browser tests need their packages (see $here/package.json)"
      rm -f "$deps/package-lock.json"
      exit 1
    }
  fi
) 9>"$deps/.lock"
export NODE_PATH="$deps/node_modules" QM_CHROMIUM="$chromium"
exec node "$@"
