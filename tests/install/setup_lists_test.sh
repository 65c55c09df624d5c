#!/bin/sh
# setup_lists_test.sh SETUP: a machine that only plays gets none of the test tools, and the test
# command still gets everything playing needs.
set -eu
setup=$1
fail() { echo "$*"; exit 1; }
play=$(bash "$setup" --list)
tests=$(bash "$setup" --tests --list)
for tool in libgtest-dev mono-mcs mono-runtime clang-14 clang-format-14 xvfb nftables vde-switch \
            vde-wirefilter chromium nodejs npm zbar-tools poppler-utils; do
  echo "$play" | grep -qx "$tool" && fail "playing installs the test tool $tool"
done
for p in $play; do
  echo "$tests" | grep -qx "$p" || fail "the test command lacks $p, which playing needs"
done
for p in libgtest-dev mono-mcs xvfb; do
  echo "$tests" | grep -qx "$p" || fail "the test command lacks $p"
done
echo "playing: $(echo "$play" | wc -l) packages; testing: $(echo "$tests" | wc -l)"
