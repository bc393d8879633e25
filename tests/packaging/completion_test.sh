#!/usr/bin/env bash
# The bash completion of dorvi-convert, called as bash calls it: options after
# "-" (every option of --help and no other), pictures of any case for inputs,
# include files for -o and --decode, BMP files for -b, folders for -d, nothing
# for the numbers, --codes and --name, the choices of --dither, --bit-order, --format,
# --bpp, --planes, --size-bytes, --row-align, --scan and --preset (every preset of --preset list),
# the default of --frame and quoted examples of --ctype.
# Usage: completion_test.sh COMPLETION_FILE DORVI_CONVERT
# shellcheck source=tests/packaging/lib.sh
source "$(dirname "$0")/lib.sh"
bash_completion=/usr/share/bash-completion/bash_completion
if [ ! -f "$bash_completion" ]; then
  [ "${CI:-}" = true ] && fail "bash-completion is missing (scripts/setup test installs it)"
  echo "SKIP: bash-completion is not installed"
  exit 77
fi
completion=$(realpath "$1")
convert=$(realpath "$2")
cd "$work" || exit 1
mkdir sub sub/deeper 'two words'
touch a.png B.PNG c.JpEg d.Tif e.gif f.webp g.ico h.bmp H2.BMP i.jpg.bak notes.txt noext \
  x.inc y.INC Z.Inc 'my picture.png' ./-dash.png sub/inner.JPG sub/other.txt

set +eu # bash-completion is not written for -e and -u
# shellcheck source=/dev/null
source "$bash_completion"
# shellcheck source=packaging/dorvi-convert.bash
source "$completion"
[ "$(complete -p dorvi-convert)" = "complete -F _dorvi_convert dorvi-convert" ] ||
  fail "the completion is not registered for dorvi-convert: $(complete -p dorvi-convert 2>&1)"

# complete LINE: the candidates for the last word of LINE (cursor at its end),
# sorted, one a line. The line is cut into words as bash does, "=" a word of its own.
complete_line()
{
  local line=$1 word
  COMP_WORDS=()
  for word in $line; do
    while [[ $word == *=* ]]; do
      [ -n "${word%%=*}" ] && COMP_WORDS+=("${word%%=*}")
      COMP_WORDS+=("=")
      word=${word#*=}
    done
    [ -n "$word" ] && COMP_WORDS+=("$word")
  done
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  _dorvi_convert dorvi-convert "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
  [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

all_options=$(help_options "$convert" | cut -f1 | grep -oE -- '--?[A-Za-z][a-z-]*' | LC_ALL=C sort)
[ -n "$all_options" ] || fail "no options in --help"
pictures=$(printf '%s\n' '-dash.png' 'B.PNG' 'H2.BMP' 'a.png' 'c.JpEg' 'd.Tif' 'e.gif' 'f.webp' 'g.ico' 'h.bmp' \
  'my picture.png' 'sub' 'two words')
# Every preset the program lists, and "list".
presets=$({ echo list; "$convert" --preset list | grep -oE '^[a-z0-9-]+'; } | LC_ALL=C sort)
[ "$(wc -l <<<"$presets")" -ge 5 ] || fail "found too few presets in --preset list: $presets"
includes=$(printf '%s\n' 'Z.Inc' 'sub' 'two words' 'x.inc' 'y.INC')

# line | expected candidates ("\n" between them)
cases=(
  "dorvi-convert -|$all_options"
  "dorvi-convert -p -b x.bmp --ou|--output\n--output-dir"
  "dorvi-convert --dec|--decode"
  "dorvi-convert |$pictures"
  "dorvi-convert -j 2 a.png |$pictures"
  "dorvi-convert sub/|sub/deeper\nsub/inner.JPG"
  "dorvi-convert c|c.JpEg"
  "dorvi-convert -o |$includes"
  "dorvi-convert --output |$includes"
  "dorvi-convert --output=|$includes"
  "dorvi-convert --decode |$includes"
  "dorvi-convert --decode=y|y.INC"
  "dorvi-convert -b |H2.BMP\nh.bmp\nsub\ntwo words"
  "dorvi-convert --bmp=|H2.BMP\nh.bmp\nsub\ntwo words"
  "dorvi-convert -d |sub\ntwo words"
  "dorvi-convert --output-dir |sub\ntwo words"
  "dorvi-convert -t |"
  "dorvi-convert --thresholds=|"
  "dorvi-convert -e |"
  "dorvi-convert -j |"
  "dorvi-convert -- -|-dash.png"
  "dorvi-convert --dither |atkinson\nbayer4\nbayer8\nfloyd-steinberg\nnone"
  "dorvi-convert --dither=b|bayer4\nbayer8"
  "dorvi-convert --bit-order |lsb\nmsb"
  "dorvi-convert --format=|bin\nc\nlvgl\nmicropython\npng\nxbm"
  "dorvi-convert --bpp |1\n2\n4\n8"
  "dorvi-convert --levels |16\n2\n4"
  "dorvi-convert --planes |1\n2"
  "dorvi-convert --size-bytes=|0\n1\n2"
  "dorvi-convert --row-align |1\n16\n32\n8"
  "dorvi-convert --scan |columns\npages\nrows"
  "dorvi-convert --preset |$presets"
  "dorvi-convert --preset=ss|ssd1306\nssd1322\nssd1327\nssd1327-gfx"
  "dorvi-convert --codes |"
  "dorvi-convert --frame |128x160"
  "dorvi-convert --ctype |const\\ uint8_t\nconst\\ uint8_t\\ PROGMEM\nconst\\ unsigned\\ char\nstatic\\ const\\ uint8_t"
  "dorvi-convert --ctype s|static\\ const\\ uint8_t"
  "dorvi-convert --name |"
  "dorvi-convert --inv|--invert"
)
failed=0
for case in "${cases[@]}"; do
  line=${case%%|*}
  expected=$(echo -e "${case#*|}")
  got=$(complete_line "$line")
  if [ "$got" != "$expected" ]; then
    echo "FAIL: '$line' completes to:" >&2
    printf '    %s\n' "$got" "  expected:" "$expected" >&2
    failed=1
  fi
done
[ $failed = 0 ] || exit 1
echo "OK: ${#cases[@]} lines complete as expected"
