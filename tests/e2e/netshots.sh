#!/bin/sh
# netshots.sh QUILLMARK student|host|questions OUTDIR ASSETS: screenshots of a class game on 127.0.0.1 under
# Xvfb, into OUTDIR. "student": a headless host and a bot, and a student's window shot when the
# bot's answer is marked. "host": a teacher's window hosting two bots to the end of the game, on
# a clock SPEED times the wall clock's. "questions": the same, with a question sent from the
# teacher's Questions panel and the report saved from the end window. Exits 77 (skipped) without
# xvfb-run.
set -eu
exe=$1 mode=$2 out=$3 assets=$4
here=$(cd "$(dirname "$0")" && pwd)
speed=${NETSHOTS_SPEED:-8}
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
echo "{\"lan_broadcast_address\":\"$lo\"}" >window/settings.json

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

bot() {  # NAME ANSWER SPEED
  timeout 45 "$exe" bot --name "$1" --join 127.0.0.1:$port --answer "$2" --think 0.3 \
    --think-spread 0.4 --speed "$3" --broadcast $lo --timeout 40 --seed 7 >"$1.out" 2>"$1.err" &
  pids="$pids $!"
}

window() {  # SCRIPT SPEED
  timeout 45 xvfb-run -a -s "-screen 0 1920x1400x24" "$exe" --script "$here/$1" --size 1280x800 \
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
      --size 1280x800 --data-dir window --seed 1 --speed "$speed" >window.out 2>window.err &
    wpid=$!
    pids="$pids $wpid"
    await "Waiting for players" 15 window.out
    bot Bot_Ana right "$speed"
    bot Bot_Sami wrong "$speed"
    wait "$wpid" || { echo "the host's script failed:"; cat window.err; exit 1; }
    # The students saw the same end.
    await '^{"results":' 5 Bot_Ana.out
    await '^{"results":' 5 Bot_Sami.out
    ;;
  questions)
    mkdir -p window/Questions
    cp "$here/teacher_data/class30.qen" window/Questions/
    timeout 60 xvfb-run -a -s "-screen 0 1920x1400x24" "$exe" --script "$here/net_questions.txt" \
      --size 1280x800 --data-dir window --seed 1 --speed "$speed" >window.out 2>window.err &
    wpid=$!
    pids="$pids $wpid"
    await "Waiting for players" 15 window.out
    bot Bot_Ana right "$speed"
    bot Bot_Sami wrong "$speed"
    wait "$wpid" || { echo "the host's script failed:"; cat window.err; exit 1; }
    await '^{"results":' 5 Bot_Ana.out
    await '^{"results":' 5 Bot_Sami.out
    # The chosen question reached the bots: the one that took it recorded it.
    cat Bot_Ana.out Bot_Sami.out | grep -q 'Class question 7: what is 7 + 7?' ||
      { echo "no bot answered the question sent by a click:"; cat Bot_Ana.out Bot_Sami.out; exit 1; }
    report="window/Reports/class 7b.rpt"
    [ -s "$report" ] || { echo "no report saved at $report"; exit 1; }
    for name in Teacher Bot_Ana Bot_Sami; do
      grep -q "$name" "$report" || { echo "the report has no $name"; exit 1; }
    done
    ;;
  *) echo "unknown mode $mode"; exit 2 ;;
esac
ls -l ./*.png
