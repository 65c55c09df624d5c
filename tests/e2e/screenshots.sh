#!/bin/sh
# screenshots.sh QUILLMARK SCRIPT WxH OUTDIR [ASSETS]: plays a script in a window under Xvfb on a
# fresh data folder, writing its screenshots into OUTDIR. Exits 77 (skipped) without xvfb-run.
set -e
exe=$1 script=$2 size=$3 out=$4 assets=$5
command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run not found: skipped"; exit 77; }
rm -rf "$out"
mkdir -p "$out/data"
cd "$out"
LC_ALL=C.UTF-8; export LC_ALL  # the first start takes its language from the locale
if [ -n "$assets" ]; then QUILLMARK_ASSETS_DIR=$assets; export QUILLMARK_ASSETS_DIR; fi
exec xvfb-run -a -s "-screen 0 1920x1400x24" "$exe" --script "$script" --size "$size" --data-dir "$out/data" --seed 1
