#!/usr/bin/env bash
# Builds the Debian package of the game (a release build in build-release/) and prints its path;
# install it with: apt install ./build-release/quillmark_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --package build-release -DCMAKE_BUILD_TYPE=Release -DQM_TESTS=OFF
cd build-release
cpack -G DEB >/dev/null
ls "$PWD"/quillmark_*.deb
