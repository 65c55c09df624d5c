#!/bin/sh
# netshots.sh QUILLMARK MODE OUTDIR ASSETS [QUILLMARK_CLI]: screenshots of a class game on
# 127.0.0.1 under Xvfb, into OUTDIR, in a window of NETSHOTS_SIZE. "student": a headless host and
# a bot, and a student's window shot waiting, at "Get ready", when the bot's answer is marked and
# at its reveal. "host": a teacher's window hosting two bots to the end of the game, on a clock
# NETSHOTS_SPEED times the wall clock's. "questions": the same, with a question sent from the
# teacher's Questions panel to both bots, the report saved from the end window, reopened and
# exported as text and CSV (QUILLMARK_CLI writes the CSV to compare), and a stand-in xdg-open
# asked to show each export once. "lobby": a teacher's window (1920x1080 unless set) with sixty
# bots in its waiting window, then "Get ready". "everyone": a teacher's window hosting an
# everyone-answers game from a question file chosen in the create window, for four bots that know
# its answers, from the create window to the results, with the class's answers counted and the
# chart of each reveal. "student_ar", "host_ar", "lobby_ar" and
# "everyone_ar" are the same in Arabic. Exits 77 (skipped) without xvfb-run.
set -eu
exe=$1 mode=$2 out=$3 assets=$4 cli=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
speed=${NETSHOTS_SPEED:-8}
lang=0
case $mode in *_ar) lang=1 mode=${mode%_ar} ;; esac
size=${NETSHOTS_SIZE:-1280x800}
[ "$mode" != lobby ] || size=${NETSHOTS_SIZE:-1920x1080}
port=5127  # the join window's port: a student types the address only
command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run not found: skipped"; exit 77; }
rm -rf "$out"
mkdir -p "$out/window"
cd "$out"
LC_ALL=C.UTF-8; export LC_ALL
QUILLMARK_ASSETS_DIR=$assets; export QUILLMARK_ASSETS_DIR
# See screenshots.sh: the display stack's leaks are not ours.
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0; export ASAN_OPTIONS
# Announcements and game queries stay on the loopback network.
lo=127.255.255.255
echo "{\"lan_broadcast_address\":\"$lo\",\"first_start\":1,\"language\":$lang}" >window/settings.json

# The run before this one may still be letting go of the port (its processes are ending).
i=0
while ss -ltn 2>/dev/null | grep -q ":$port "; do
  i=$((i + 1))
  [ "$i" -le 50 ] || break
  sleep 0.1
done

pids=""
cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null || true; done
}
trap cleanup EXIT INT TERM

# Waits up to $2 seconds for $1 to appear in file $3.
await() {
  i=0
  while ! grep -q "$1" "$3" 2>/dev/null; do
    i=$((i + 1))
    [ "$i" -le $(($2 * 10)) ] || { echo "no \"$1\" in $3 after $2 s"; cat "$3"; return 1; }
    sleep 0.1
  done
}

bot() {  # NAME ANSWER SPEED [THINK [QUESTIONS]]: QUESTIONS, a file of the answers the bot knows
  timeout 45 "$exe" bot --name "$1" --join 127.0.0.1:$port --answer "$2" --think "${4:-0.3}" \
    --think-spread 0.4 --speed "$3" --broadcast $lo --timeout 40 --seed 7 \
    ${5:+--questions "$5"} >"$1.out" 2>"$1.err" &
  pids="$pids $!"
}

window() {  # SCRIPT SPEED
  timeout 45 xvfb-run -a -s "-screen 0 1920x1400x24" "$exe" --script "$here/$1" --size "$size" \
    --data-dir window --seed 1 --speed "$2" >window.out 2>window.err
}

case $mode in
  student)
    timeout 45 "$exe" host --headless --game Netshots --player Teacher --port $port \
      --bind 127.0.0.1 --broadcast $lo --start-when 3 --start-delay 0.5 --play --answer none \
      --timeout 40 --data-dir host --seed 1 >host.out 2>host.err &
    pids="$pids $!"
    await "^hosting " 10 host.out
    bot Bot_Ana right 1
    await "^joined " 10 Bot_Ana.out
    window net_student.txt 1 || { echo "the student's script failed:"; cat window.err; exit 1; }
    # The marked answer carries the bot's name.
    grep -q 'SenderText \[.*\] "Bot_Ana"' window.out || { echo "no answer marked Bot_Ana:"; cat window.out; exit 1; }
    ;;
  host)
    timeout 45 xvfb-run -a -s "-screen 0 1920x1400x24" "$exe" --script "$here/net_host.txt" \
      --size "$size" --data-dir window --seed 1 --speed "$speed" >window.out 2>window.err &
    wpid=$!
    pids="$pids $wpid"
    await "WaitWindow/Card/Status" 15 window.out
    bot Bot_Ana right "$speed"
    bot Bot_Sami wrong "$speed"
    wait "$wpid" || { echo "the host's script failed:"; cat window.err; exit 1; }
    # The students saw the same end.
    await '^{"results":' 5 Bot_Ana.out
    await '^{"results":' 5 Bot_Sami.out
    ;;
  everyone)
    [ -n "$cli" ] || { echo "the everyone run needs QUILLMARK_CLI"; exit 2; }
    mkdir -p window/Questions
    printf '%s\n' 'What is 6 x 7?|42|36|48|54|20' 'Which planet is closest to the Sun?|Mercury|Venus|Mars|Earth|20' \
      'What is the capital of Morocco?|Rabat|Casablanca|Marrakesh|Fes|20' \
      'How many sides has a hexagon?|6|5|8|7|20' 'Which gas do plants take in?|Carbon dioxide|Oxygen|Nitrogen|Helium|20' \
      'What is 100 - 37?|63|73|67|53|20' >class.txt
    "$cli" questions import class.txt -o "window/Questions/class 7b.qen" >/dev/null
    # The script waits for the count in the interface's language.
    if [ "$lang" = 1 ]; then
      sed 's/ 3 of 4 answered / أجاب 3 من 4 /' "$here/net_everyone.txt" >net_everyone.txt
    else
      cp "$here/net_everyone.txt" net_everyone.txt
    fi
    timeout 60 xvfb-run -a -s "-screen 0 1920x1400x24" "$exe" --script net_everyone.txt \
      --size "$size" --data-dir window --seed 1 --speed "$speed" >window.out 2>window.err &
    wpid=$!
    pids="$pids $wpid"
    await "WaitWindow/Card/Status" 15 window.out
    # The bots know the right answers from the file: none is told before the reveal.
    key="window/Questions/class 7b.qen"
    bot Bot_Ana right "$speed" 0.3 "$key"
    bot Bot_Sami wrong "$speed" 0.3 "$key"
    bot Bot_Lina right "$speed" 0.3 "$key"
    bot Bot_Omar random "$speed" 2.5 "$key"
    wait "$wpid" || { echo "the host's script failed:"; cat window.err; exit 1; }
    # The game was the file's six questions, and every bot answered each one.
    for b in Bot_Ana Bot_Sami Bot_Lina Bot_Omar; do
      await '^{"results":' 5 $b.out
      grep -q "\"name\":\"$b\",\"questionsCount\":6,\"answersCount\":6" $b.out ||
        { echo "$b's row does not count the file's 6 answers:"; cat $b.out; exit 1; }
    done
    grep -q '"name":"Bot_Ana","questionsCount":6,"answersCount":6,"rightAnswers":6' Bot_Ana.out ||
      { echo "Bot_Ana knew every answer and is not 6 right:"; cat Bot_Ana.out; exit 1; }
    ;;
  questions)
    [ -n "$cli" ] || { echo "the questions run needs QUILLMARK_CLI"; exit 2; }
    mkdir -p window/Questions bin
    printf '%s\n' 'Class question 1: what is 1 + 1?|2|3|4|11|10' \
      'Class question 2: what is 2 + 2?|4|3|5|22|10' \
      'Class question 3: what is 3 + 3?|6|5|7|33|10' >math.txt
    "$cli" questions import math.txt -o window/Questions/math.qen >/dev/null
    # The stand-in viewer notes each path with the time it was asked, in ms.
    printf '#!/bin/sh\nfor a in "$@"; do echo "$(date +%%s%%3N) [$a]"; done >>"%s/opened.txt"\n' \
      "$(pwd)" >bin/xdg-open
    chmod +x bin/xdg-open
    PATH=$(pwd)/bin:$PATH timeout 60 xvfb-run -a -s "-screen 0 1920x1400x24" "$exe" \
      --script "$here/net_questions.txt" --size "$size" --data-dir window --seed 1 \
      --speed "$speed" >window.out 2>window.err &
    wpid=$!
    pids="$pids $wpid"
    await "WaitWindow/Card/Status" 15 window.out
    bot Bot_Ana right "$speed"
    bot Bot_Sami wrong "$speed"
    wait "$wpid" || { echo "the host's script failed:"; cat window.err; exit 1; }
    await '^{"results":' 5 Bot_Ana.out
    await '^{"results":' 5 Bot_Sami.out
    # Both bots were shown the question sent by a click, as its second question.
    for b in Bot_Ana Bot_Sami; do
      grep -q '^question n=2 .* text="Class question 2: what is 2 + 2?"$' $b.out ||
        { echo "$b was not sent the clicked question:"; cat $b.out; exit 1; }
    done
    report="window/Reports/class 7b.rpt"
    [ -s "$report" ] || { echo "no report saved at $report"; exit 1; }
    # The text export: "name : right/answers" and CRLF per student of the host's table, in the
    # report's order, then one LF. The reports screen listed the same rows.
    sed 's/},{/}\n{/g' Bot_Ana.out | grep '"name"' | grep -v '"question"' |
      sed 's/.*"name":"\([^"]*\)".*"answersCount":\([0-9]*\),"rightAnswers":\([0-9]*\).*/\1 : \3\/\2/' |
      sort >table.txt
    [ "$(wc -l <table.txt)" -eq 3 ] || { echo "the results table is not three rows:"; cat Bot_Ana.out; exit 1; }
    tr -d '\r' <"window/Reports/class 7b.txt" | sed '$d' | sort >export.txt
    cmp -s table.txt export.txt || { echo "the text export differs from the results:"; cat table.txt export.txt; exit 1; }
    lines=$(wc -l <table.txt)
    crlf=$(grep -c "$(printf '\r')\$" "window/Reports/class 7b.txt" || true)
    [ "$crlf" -eq "$lines" ] && [ "$(tail -c 3 "window/Reports/class 7b.txt" | od -An -c | tr -d ' ')" = '\r\n\n' ] ||
      { echo "the text export is not CRLF lines and a final LF:"; od -c "window/Reports/class 7b.txt"; exit 1; }
    while read -r row; do
      name=${row% : *} result=${row#* : }
      grep -q "Name.*\"$name\"" window.out && grep -q "Result.*\"$result\"" window.out ||
        { echo "the reports screen does not list $row:"; cat window.out; exit 1; }
    done <table.txt
    "$cli" report csv "$report" -o cli.csv
    cmp "window/Reports/class 7b.csv" cli.csv || { echo "the CSV export differs from quillmark-cli's"; exit 1; }
    # Each export shown once, as given (the data folder is relative here). The script saw the
    # export window still open 0.3 s after the click and closed by 0.6 s.
    i=0
    while [ "$(wc -l <opened.txt 2>/dev/null || echo 0)" -lt 2 ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
    opened=$(sed 's/^[0-9]* //' opened.txt)
    want="[window/Reports/class 7b.txt]
[window/Reports/class 7b.csv]"
    [ "$opened" = "$want" ] || { echo "xdg-open was asked for:"; cat opened.txt; exit 1; }
    ;;
  lobby)
    # Sixty bots share 127.0.0.1: no bound per address.
    mkdir -p window && printf '{"lan_players_per_address": 0}\n' >window/settings.json
    timeout 60 xvfb-run -a -s "-screen 0 1920x1400x24" "$exe" --script "$here/net_lobby.txt" \
      --size "$size" --data-dir window --seed 1 --speed "$speed" \
      >window.out 2>window.err &
    wpid=$!
    pids="$pids $wpid"
    await "WaitWindow/Card/Status" 15 window.out
    timeout 45 "$exe" bot --count 56 --name Student_ --join 127.0.0.1:$port --broadcast $lo \
      --speed "$speed" --timeout 40 --seed 7 >bots.out 2>bots.err &
    pids="$pids $!"
    # Names a class has: long ones, marks on the letters, letters beyond ASCII.
    for name in "Abdulrahman Mohammed Al-Qahtani" "فاطِمة الزَّهراء" "Zoë Nguyễn" \
      "Łukasz Wójcik-Brzęczyszczykiewicz"; do
      timeout 45 "$exe" bot --name "$name" --join 127.0.0.1:$port --broadcast $lo \
        --speed "$speed" --timeout 40 --seed 7 >>bots.out 2>>bots.err &
      pids="$pids $!"
    done
    wait "$wpid" || { echo "the host's script failed:"; cat window.err; exit 1; }
    ;;
  *) echo "unknown mode $mode"; exit 2 ;;
esac
ls -l ./*.png
