#!/bin/sh
# Runs a fuzz target for a bounded time from its seed corpus; new inputs go to a fresh folder.
# Usage: run_fuzzer.sh FUZZER SEEDS WORKDIR SECONDS
set -eu
fuzzer=$1 seeds=$2 work=$3 seconds=$4
rm -rf "$work"
mkdir -p "$work"
exec "$fuzzer" "$work" "$seeds" -max_total_time="$seconds" -rss_limit_mb=512 -timeout=5 \
  -max_len=65536 -print_final_stats=1
