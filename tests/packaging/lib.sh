# shellcheck shell=bash
# Shared by the installation and packaging tests (bash). A test exits 0 when
# every check held, 1 after the first that failed, and 77 (skipped) when a tool
# it needs is missing, except in CI, where scripts/setup test installs every one.

set -euo pipefail

fail()
{
  echo "FAIL: $*" >&2
  exit 1
}

# need TOOL...: skips the test when a tool is missing outside CI.
need()
{
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null && continue
    [ "${CI:-}" = true ] && fail "$tool is missing (scripts/setup test installs it)"
    echo "SKIP: $tool is not installed"
    exit 77
  done
}

# A temporary folder for the test, removed when it ends.
work=$(mktemp -d "${TMPDIR:-/tmp}/dorvi-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
export work

# The options of `dorvi-convert --help', one a line as
# "HEAD<TAB>TEXT": HEAD as "-o, --output FILE", TEXT the description with its
# continuation lines joined and blanks squeezed.
help_options()
{
  "$1" --help | awk '
    function flush() { if (head != "") print head "\t" text; head = "" }
    /^  +-/ {
      flush()
      line = $0; sub(/^ +/, "", line)
      split(line, parts, /  +/)
      head = parts[1]; text = substr(line, length(head) + 1); sub(/^ +/, "", text)
      next
    }
    head != "" && /^                  +[^ ]/ { line = $0; sub(/^ +/, "", line); text = text " " line; next }
    { flush() }
    END { flush() }' | tr -s ' '
}

# The options of a man page's OPTIONS section, in the same form: the tag line
# of each entry and the first paragraph under it.
man_options()
{
  env -u MAN_KEEP_FORMATTING MANWIDTH=2000 man -E ascii -l "$1" 2>/dev/null | awk '
    function flush() { if (head != "") print head "\t" text; head = ""; text = "" }
    /^[A-Z]/ { flush(); section = $0; next }
    section != "OPTIONS" { next }
    /^       -/ { flush(); head = $0; sub(/^ +/, "", head); sub(/ +$/, "", head); taking = 1; next }
    /^ *$/ { if (head != "" && text != "") taking = 0; next }
    head != "" && taking { line = $0; sub(/^ +/, "", line); text = (text == "" ? line : text " " line) }
    END { flush() }' | tr -s ' '
}
