#!/usr/bin/env bash
# Installs the Debian packages the project needs (only those missing), then configures and builds.
# Usage: scripts/setup.sh [--tests|--package] BUILD_DIR [cmake options...]
#        scripts/setup.sh [--tests|--package] --list   (the packages it makes sure of, one a line)
# Playing needs only the first list; --tests adds the test tools, --package what builds the .deb.
set -euo pipefail
cd "$(dirname "$0")/.."

play=(build-essential cmake pkg-config nlohmann-json3-dev libfribidi-dev libsdl2-dev
  libsdl2-ttf-dev libsdl2-mixer-dev libpng-dev fonts-dejavu-core fonts-noto-core libasio-dev
  libmsgpack-cxx-dev libcli11-dev libboost-dev libqrencode-dev libpango1.0-dev libcairo2-dev
  libcsv-dev)
package=(dpkg-dev)
tests=(python3 libgtest-dev libgmock-dev mono-mcs mono-runtime clang-14 libclang-rt-14-dev clang-format-14
  xvfb iproute2 dpkg-dev appstream desktop-file-utils groff-base nftables vde-switch
  vde-wirefilter chromium nodejs zbar-tools poppler-utils libreoffice-calc-nogui)
# A Node.js package that bundles npm (as NodeSource's does) conflicts with Debian's npm package:
# ask for npm only where the command is missing.
command -v npm >/dev/null || tests+=(npm)

packages=("${play[@]}")
case "${1:-}" in
  --tests) packages+=("${tests[@]}"); shift ;;
  --package) packages+=("${package[@]}"); shift ;;
esac
if [ "${1:-}" = --list ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build=${1:-build}; shift || true
cmake -S . -B "$build" "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
