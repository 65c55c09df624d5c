#!/bin/sh
# teacher_shots.sh QUILLMARK WxH OUTDIR en|ar ASSETS: screenshots of the teacher's screens under
# Xvfb in one language, on a fresh data folder holding a class report. Exits 77 without xvfb-run.
set -e
exe=$1 size=$2 out=$3 lang=$4 assets=$5
here=$(cd "$(dirname "$0")" && pwd)
command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run not found: skipped"; exit 77; }
rm -rf "$out"
mkdir -p "$out/data/Reports"
cp "$here/teacher_data/class_7b.rpt" "$out/data/Reports/"
# A spreadsheet with two bad rows, for the Import dialog to refuse.
mkdir -p "$out/data/Questions"
printf 'Question,Right answer,Other answer,Time\nما عاصمة مصر؟,القاهرة,الجيزة,\n2+2?,4\n3+3?,6,5,six\n' \
  >"$out/data/Questions/class.csv"
[ "$lang" = ar ] && n=1 || n=0
echo "{\"first_start\":1,\"language\":$n}" >"$out/data/settings.json"
cd "$out"
LC_ALL=C.UTF-8; export LC_ALL
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0; export ASAN_OPTIONS
QUILLMARK_ASSETS_DIR=$assets; export QUILLMARK_ASSETS_DIR
# The exported file would open in a viewer: a stand-in records it instead.
mkdir -p bin
printf '#!/bin/sh\necho "$@" >>"%s/opened.txt"\n' "$out" >bin/xdg-open
chmod +x bin/xdg-open
PATH=$out/bin:$PATH; export PATH
exec xvfb-run -a -s "-screen 0 1920x1400x24" "$exe" --script "$here/screens_teacher.txt" --size "$size" --data-dir "$out/data" --seed 1
