#!/usr/bin/env bash
# The man pages: dorvi-convert(1) lists exactly the options of
# `dorvi-convert --help', in its order, each with the same heading and text, and
# states the same exit statuses; neither page makes man or groff complain.
# Usage: man_pages_test.sh DORVI_CONVERT MAN_PAGE_FOLDER
# shellcheck source=tests/packaging/lib.sh
source "$(dirname "$0")/lib.sh"
need man groff
convert=$1
pages=$2

help=$(help_options "$convert")
[ "$(wc -l <<<"$help")" -ge 10 ] || fail "found too few options in --help: $help"
diff -u <(echo "$help") <(man_options "$pages/dorvi-convert.1") ||
  fail "dorvi-convert --help (-) and dorvi-convert(1) (+) list different options"

# The exit statuses: the paragraph after "Exit status:" in --help is the first
# paragraph of the page's EXIT STATUS.
help_status=$("$convert" --help | awk '/^Exit status:/ { on = 1 } on && /^$/ { exit } on' |
  tr '\n' ' ' | sed 's/^Exit status: //' | tr -s ' ' | sed 's/ $//')
man_status=$(MANWIDTH=2000 man -E ascii -l "$pages/dorvi-convert.1" 2>/dev/null |
  awk '/^EXIT STATUS/ { on = 1; next } on && /^[A-Z]/ { exit } on && NF { print; exit }' | tr -s ' ' |
  sed 's/^ //; s/ $//')
[ -n "$help_status" ] || fail "no exit statuses in --help"
[ "$help_status" = "$man_status" ] ||
  fail "exit statuses differ: --help says \"$help_status\", the man page \"$man_status\""

# What lintian runs on man pages: any warning of man or groff is a fault.
for page in dorvi dorvi-convert; do
  messages=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$pages/$page.1" 2>&1 >/dev/null)
  [ -z "$messages" ] || fail "$page.1: $messages"
done
echo "OK: $(wc -l <<<"$help") options agree; both pages format without warnings"
