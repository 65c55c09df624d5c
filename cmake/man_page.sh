#!/bin/sh
# man_page.sh PROGRAM TEMPLATE OUTPUT VERSION DATE: writes a man page from TEMPLATE, with the
# options of PROGRAM and of each of its subcommands, as their --help prints them, in place of the
# line @OPTIONS@ (and the version and date in place of @VERSION@ and @DATE@). The build runs it
# on the program it has just built, so the page always says what --help says.
set -eu
program=$1 template=$2 output=$3 version=$4 date=$5
name=$(basename "$program")

# roff: backslashes and hyphens escaped, a leading dot or quote made literal.
escape() {
  sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
}

# One command's help as man-page text: its description, usage and options.
section() {
  path=$1
  # shellcheck disable=SC2086 # the path is words on purpose
  "$program" $path --help | escape | awk -v path="$(echo "$path" | escape)" -v name="$(echo "$name" | escape)" '
    NR == 1 { description = $0; next }
    /^Usage:/ {
      # The program'"'"'s own description is the template'"'"'s.
      if (path != "") print ".SS \"" name " " path "\"\n" description
      sub(/^Usage: */, "")
      print ".PP"
      print "Usage: \\fB" $0 "\\fR"
      next
    }
    /^[^ ].*:$/ { group = $0; next }
    group == "Subcommands:" || /^ *$/ { next }
    /^                             / { sub(/^ +/, ""); print; next }   # a description on its own line
    /^  [^ ]/ {
      line = substr($0, 3)
      split(line, parts, /   */)
      names = parts[1]; text = substr(line, length(parts[1]) + 1); sub(/^ +/, "", text)
      space = index(names, " ")
      print ".TP"
      if (space) print "\\fB" substr(names, 1, space - 1) "\\fR \\fI" substr(names, space + 1) "\\fR"
      else print "\\fB" names "\\fR"
      if (text != "") print text
    }'
}

# Every subcommand's path, one a line, depth first.
commands() {
  # shellcheck disable=SC2086
  for sub in $("$program" $1 --help | awk '/^[^ ].*:$/ { group = $0; next } group == "Subcommands:" && /^  [^ ]/ { print $1 }'); do
    echo "${1:+$1 }$sub"
    commands "${1:+$1 }$sub"
  done
}

options=$(mktemp)
trap 'rm -f "$options"' EXIT
{
  echo ".SH OPTIONS"
  section ""
  subcommands=$(commands "")
  if [ -n "$subcommands" ]; then
    echo ".SH COMMANDS"
    echo "$subcommands" | while IFS= read -r path; do section "$path"; done
  fi
} > "$options"

awk -v options="$options" -v version="$version" -v date="$date" '
  /^@OPTIONS@$/ { while ((getline line < options) > 0) print line; next }
  { gsub(/@VERSION@/, version); gsub(/@DATE@/, date); print }' "$template" > "$output.tmp"
mv "$output.tmp" "$output"
