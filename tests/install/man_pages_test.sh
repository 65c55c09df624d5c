#!/bin/sh
# man_pages_test.sh PROGRAM PAGE: the man page says what --help says. For the program and every
# subcommand that a --help lists, the page holds its usage line and each of its options with
# the description that --help gives, and groff reads the page without a warning.
set -eu
program=$1 page=$2
status=0

warnings=$(groff -man -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
  echo "groff warns about $page:"
  echo "$warnings"
  status=1
fi

# Both sides as one line of words, so that line breaks and padding do not count.
words() { tr -s ' \n\t' '   ' | sed 's/^ //; s/ $//'; }
text=" $(groff -man -Tascii -rLL=500n -P-cbou "$page" 2>/dev/null | words) "

check() {  # check COMMAND-PATH
  # shellcheck disable=SC2086 # the path is words on purpose
  help=$("$program" $1 --help)
  # Each entry of --help: its usage line, and each option with its description, one a line.
  entries=$(echo "$help" | awk '
    /^Usage:/ { print; next }
    /^[^ ].*:$/ { group = $0; next }
    group == "" || group == "Subcommands:" { next }
    /^  [^ ]/ { if (entry != "") print entry; entry = $0; next }
    /^   / { entry = entry " " $0 }
    END { if (entry != "") print entry }')
  echo "$entries" | while IFS= read -r entry; do
    want=$(echo "$entry" | sed 's/^Usage: //' | words)
    case "$text" in
      *" $want "*) ;;
      *) echo "${1:-(the program)}: not in the page: $want"; echo fail ;;
    esac
  done
  for sub in $(echo "$help" | awk '/^[^ ].*:$/ { group = $0; next } group == "Subcommands:" && /^  [^ ]/ { print $1 }'); do
    check "${1:+$1 }$sub"
  done
}

out=$(check "")
if [ -n "$out" ]; then
  echo "$out" | grep -v '^fail$' || true
  status=1
fi
[ "$status" = 0 ] && echo "$page matches $(basename "$program") --help"
exit "$status"
