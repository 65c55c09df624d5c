#!/bin/sh
# teacher_story.sh QUILLMARK QUILLMARK_CLI DATA [MONO PEER]: plays teacher_story.txt headless on a
# fresh data folder holding a class report, then reads the saved question file back with
# quillmark-cli and, when given, with the Mono peer: both must see exactly the two questions that
# were kept. The report's text and CSV exports must hold the exact bytes, and a stand-in xdg-open
# must have been asked to show each of them once.
set -eu
exe=$1 cli=$2 data=$3 mono=${4:-} peer=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$data"
mkdir -p "$data/Reports" "$data/bin"
cp "$here/teacher_data/class_7b.rpt" "$data/Reports/"
printf '#!/bin/sh\nfor a in "$@"; do echo "[$a]"; done >>"%s/opened.txt"\n' "$data" >"$data/bin/xdg-open"
chmod +x "$data/bin/xdg-open"
PATH=$data/bin:$PATH "$exe" --headless --script "$here/teacher_story.txt" --data-dir "$data" --seed 1
file=$data/Questions/math.qen
expected='What is 2 + 2?|4|3|5|22|15
سؤال 2: ما عاصمة فرنسا؟ (Paris)|باريس|لندن|روما||20'
shown=$("$cli" questions show "$file")
[ "$shown" = "$expected" ] || { echo "quillmark-cli shows:"; echo "$shown"; exit 1; }
if [ -n "$mono" ] && [ -n "$peer" ]; then
  dumped=$("$mono" "$peer" dump "$file")
  want='questions 2
question="What is 2 + 2?" answer1="4" answer2="3" answer3="5" answer4="22" time=15
question="سؤال 2: ما عاصمة فرنسا؟ (Paris)" answer1="باريس" answer2="لندن" answer3="روما" answer4="" time=20'
  [ "$dumped" = "$want" ] || { echo "the Mono peer reads:"; echo "$dumped"; exit 1; }
fi
txt=$(od -An -c "$data/Reports/class 7b.txt" | tr -s ' ')
want=$(printf 'Lina : 2/3\r\nOmar : 1/2\r\n\330\263\330\247\330\261\330\251 : 2/2\r\nYusuf : 0/0\r\n\n' | od -An -c | tr -s ' ')
[ "$txt" = "$want" ] || { echo "the text export holds:"; echo "$txt"; exit 1; }
"$cli" report csv "$data/Reports/class_7b.rpt" -o "$data/cli.csv"
cmp "$data/Reports/class 7b.csv" "$data/cli.csv" || { echo "the CSV export differs from quillmark-cli's"; exit 1; }
# The viewer starts in the background: give it a moment.
i=0
while [ "$(wc -l <"$data/opened.txt" 2>/dev/null || echo 0)" -lt 2 ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
opened=$(cat "$data/opened.txt")
want_opened="[$data/Reports/class 7b.txt]
[$data/Reports/class 7b.csv]"
[ "$opened" = "$want_opened" ] || { echo "xdg-open was asked for:"; echo "$opened"; exit 1; }
echo "teacher story: 2 questions, read alike by quillmark-cli${mono:+ and the Mono peer}"
