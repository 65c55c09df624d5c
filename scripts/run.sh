#!/usr/bin/env bash
# Builds the game and starts it; arguments go to quillmark.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build -DCMAKE_BUILD_TYPE=Release -DQM_TESTS=OFF
exec build/src/app/quillmark "$@"
