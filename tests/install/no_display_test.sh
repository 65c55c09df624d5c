#!/bin/sh
# no_display_test.sh QUILLMARK: started where there is no display (an SSH session), the game says
# so in one line on stderr and exits with 2, instead of running on with nothing to see; the
# libraries' own complaints (sound, display) are in the log file, not on the terminal.
set -eu
exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR timeout 20 "$exe" --data-dir "$work/data" \
  >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 2 ] || { cat "$work/err"; echo "exit status $status, not 2"; exit 1; }
[ "$(wc -l <"$work/err")" = 1 ] || { cat "$work/err"; echo "not one line"; exit 1; }
grep -q "^quillmark: no display.*--headless --script FILE" "$work/err" || { cat "$work/err"; exit 1; }
[ ! -s "$work/out" ] || { cat "$work/out"; echo "stdout not empty"; exit 1; }
grep -q "no display" "$work/data/quillmark.log" || { echo "not in the log"; exit 1; }
cat "$work/err"

# With --verbose the libraries' lines that went to the log show on the terminal as well.
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR timeout 20 "$exe" --verbose \
  --data-dir "$work/verbose" >/dev/null 2>"$work/verr" || true
cut -c21- "$work/verbose/quillmark.log" | grep -v "^quillmark" | while IFS= read -r line; do
  grep -qxF "$line" "$work/verr" || { echo "--verbose: \"$line\" is not on the terminal"; exit 1; }
done
