#!/bin/sh
# screenshots.sh QUILLMARK SCRIPT WxH OUTDIR [ASSETS [SETTINGS]]: plays a script in a window under
# Xvfb on a fresh data folder (starting with the SETTINGS file as its settings, if given), writing
# its screenshots into OUTDIR. Exits 77 (skipped) without xvfb-run.
set -e
exe=$1 script=$2 size=$3 out=$4 assets=$5 settings=$6
command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run not found: skipped"; exit 77; }
rm -rf "$out"
mkdir -p "$out/data"
if [ -n "$settings" ]; then cp "$settings" "$out/data/settings.json"; fi
cd "$out"
LC_ALL=C.UTF-8; export LC_ALL  # the first start takes its language from the locale
# In a sanitizer build: a bare SDL window under Xvfb already leaks about 1.2 KB in D-Bus and in
# libraries that SDL unloads again, which LeakSanitizer cannot name. The game's own code runs
# under leak checks in the headless scripts.
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0; export ASAN_OPTIONS
if [ -n "$assets" ]; then QUILLMARK_ASSETS_DIR=$assets; export QUILLMARK_ASSETS_DIR; fi
exec xvfb-run -a -s "-screen 0 1920x1400x24" "$exe" --script "$script" --size "$size" --data-dir "$out/data" --seed 1
