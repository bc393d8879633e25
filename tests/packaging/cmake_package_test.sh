#!/usr/bin/env bash
# The CMake package as a firmware project meets it: a staged `cmake --install`
# of the command line, a project that finds it with find_package(Dorvi) and
# converts three pictures through dorvi_add_pictures (two named, one from a
# folder), compiles, and reads a pixel of each from C; the pixels are those of
# `dorvi-convert -p`. A build with nothing changed converts nothing; a touched
# picture, changed options and a changed converter convert again. The
# README's make rule does the same in a small project.
# Usage: cmake_package_test.sh BUILD_DIR SOURCE_DIR CMAKE
# shellcheck source=tests/packaging/lib.sh
source "$(dirname "$0")/lib.sh"
build=$1
src=$2
cmake=$3
need cc ninja make

stage=$work/stage
"$cmake" --install "$build" --prefix "$stage" --component convert >/dev/null
[ -f "$stage/share/cmake/Dorvi/DorviConfig.cmake" ] || fail "no DorviConfig.cmake in the installed tree"

# The project, fresh, built by GENERATOR: make sees no changed command line,
# only changed files, so both are tried.
try_generator() {
  local generator=$1
  project=$work/project-${generator// /-}
  cp -r "$src/tests/packaging/cmake_project" "$project"
  mkdir -p "$project/pictures" "$project/more"
  cp "$src/samples/stripes.bmp" "$src/samples/portrait.tif" "$project/pictures/"
  cp "$src/samples/gradient.jpg" "$project/more/"

  # The code of pixel X,Y of PICTURE by the drawing of `dorvi-convert -p`
  # (. + o M are codes 0 1 2 3).
  drawn_code() {
    (cd "$project" && "$stage/bin/dorvi-convert" -p -o /dev/null "$1") | sed -n "$(($3 + 1))p" |
      cut -c"$(($2 + 1))" | tr '.+oM' '0123'
  }
  expected="$(drawn_code pictures/stripes.bmp 5 3) $(drawn_code pictures/portrait.tif 60 100) $(drawn_code more/gradient.jpg 40 70)"

  out=$work/out-${generator// /-}
  configure() { env -u DORVI_CONVERT "$cmake" -S "$project" -B "$out" -G "$generator" -DCMAKE_PREFIX_PATH="$stage" "$@" >/dev/null ||
    fail "the project does not configure"; }
  built() { "$cmake" --build "$out" 2>&1 || fail "the project does not build"; }
  configure
  log=$(built)
  grep -q "Converting 3 pictures for firmware with dorvi-convert" <<<"$log" || fail "the first build converts nothing: $log"
  [ "$("$out/firmware")" = "$expected" ] || fail "firmware reads $("$out/firmware"), dorvi-convert draws $expected"
  # The include file names its input relative to the project, wherever it lies.
  head -1 "$out/dorvi-pictures/firmware/stripes.inc" | grep -q "pictures/stripes.bmp" ||
    fail "stripes.inc names its input otherwise: $(head -1 "$out/dorvi-pictures/firmware/stripes.inc")"
  grep -q "const unsigned char stripes\[" "$out/dorvi-pictures/firmware/stripes.inc" || fail "the options did not reach the converter"

  log=$(built)
  ! grep -q "Converting" <<<"$log" || fail "a build with nothing changed converts again"
  # File times step by the kernel's tick: a change in the same tick as the
  # outputs' writing would look as old as they are.
  sleep 0.1
  touch "$project/more/gradient.jpg"
  grep -q "Converting 3 pictures" <<<"$(built)" || fail "a touched picture is not converted again"
  sleep 0.1
  configure -DPICTURE_OPTIONS="--ctype;const uint8_t;--dither;atkinson"
  sed -i '1i #include <stdint.h>' "$project/main.c"
  grep -q "Converting 3 pictures" <<<"$(built)" || fail "changed options do not convert again"
  grep -q "const uint8_t stripes\[" "$out/dorvi-pictures/firmware/stripes.inc" || fail "the changed options did not reach the converter"
  sleep 0.1
  touch "$stage/bin/dorvi-convert"
  grep -q "Converting 3 pictures" <<<"$(built)" || fail "a changed converter does not convert again"
  ! grep -q "Converting" <<<"$(built)" || fail "a second build after the changes converts again"
}
try_generator Ninja
try_generator "Unix Makefiles"

# DORVI_CONVERT names another program, and a missing one is said as such.
env DORVI_CONVERT=/nonexistent/dorvi-convert "$cmake" -S "$project" -B "$work/missing" -G Ninja \
  -DCMAKE_PREFIX_PATH="$stage" >"$work/missing.log" 2>&1 && fail "a missing converter configures"
grep -q "no dorvi-convert" "$work/missing.log" || fail "a missing converter is not named: $(cat "$work/missing.log")"
# The README's make rule, taken from the README, in a small project.
mk=$work/make-project
mkdir -p "$mk/pictures"
cp "$src/samples/stripes.bmp" "$src/samples/gradient.jpg" "$mk/pictures/"
sed -n '/^```make$/,/^```$/p' "$src/README.md" | sed '1d;$d' >"$mk/Makefile"
grep -q "dorvi-convert -d gen" "$mk/Makefile" || fail "no make rule in the README"
made() { PATH=$stage/bin:$PATH make -C "$mk" 2>&1 || fail "make fails: $(cat "$mk/Makefile")"; }
grep -q "dorvi-convert -d gen" <<<"$(made)" || fail "make converts nothing"
[ -f "$mk/gen/stripes.inc" ] && [ -f "$mk/gen/gradient.inc" ] || fail "make wrote $(ls "$mk/gen")"
! grep -q "dorvi-convert" <<<"$(made)" || fail "a second make converts again"
sleep 0.1
touch "$mk/pictures/stripes.bmp"
log=$(made); grep -q "dorvi-convert -d gen" <<<"$log" || fail "make does not convert a touched picture: $log"
echo "ok: the CMake package and the make rule convert in a firmware build, again only when something changed"
