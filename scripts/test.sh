#!/usr/bin/env bash
# Checks the C++ format, builds every suite with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs them all; then builds the few suites whose work crosses threads (the engine's post queue, the
# device services, the seat loop, the web port beside the game server) with ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --tests build-test -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=ON -DQM_WERROR=ON
scripts/check_format.sh
python3 scripts/check_sizes.py
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-test && ctest --output-on-failure -j"$(nproc)" --timeout 900)

tsan_suites=(qm_engine_tests qm_device_services_tests qm_seat_tests qm_web_tests)
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_TSAN=ON -DQM_FRONTEND=OFF -DQM_WERROR=ON >/dev/null
cmake --build build-tsan -j"$(nproc)" --target "${tsan_suites[@]}"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
pattern=$(IFS='|'; echo "${tsan_suites[*]}")
cd build-tsan && ctest --output-on-failure --no-tests=error -j"$(nproc)" --timeout 300 -R "^(${pattern})\."
