#!/usr/bin/env bash
# `cmake --install` as a packager (DESTDIR) and as a user with a prefix of their
# own run it: the tree holds exactly the expected files with the right modes,
# the icons have the sizes their folders name, nothing points back into the
# build, and the installed dorvi-convert converts a sample as the built one does.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR VERSION CMAKE
# shellcheck source=tests/packaging/lib.sh
source "$(dirname "$0")/lib.sh"
build=$1
src=$2
version=$3
cmake=$4

expected_files="./usr/bin/dorvi 755
./usr/bin/dorvi-convert 755
./usr/share/applications/dorvi.desktop 644
./usr/share/bash-completion/completions/dorvi-convert 644
./usr/share/cmake/Dorvi/DorviConfig.cmake 644
./usr/share/cmake/Dorvi/DorviConfigVersion.cmake 644
./usr/share/cmake/Dorvi/DorviPictures.cmake 644
./usr/share/doc/dorvi/LICENSE 644
./usr/share/icons/hicolor/128x128/apps/dorvi.png 644
./usr/share/icons/hicolor/16x16/apps/dorvi.png 644
./usr/share/icons/hicolor/32x32/apps/dorvi.png 644
./usr/share/icons/hicolor/48x48/apps/dorvi.png 644
./usr/share/icons/hicolor/64x64/apps/dorvi.png 644
./usr/share/icons/hicolor/scalable/apps/dorvi.svg 644
./usr/share/man/man1/dorvi-convert.1.gz 644
./usr/share/man/man1/dorvi.1.gz 644
./usr/share/metainfo/dorvi.metainfo.xml 644"

# As a packager: DESTDIR and the prefix /usr.
dest=$work/dest
DESTDIR=$dest "$cmake" --install "$build" --prefix /usr >/dev/null
got=$(cd "$dest" && find . ! -type d -printf '%p %m\n' | LC_ALL=C sort)
diff -u <(echo "$expected_files") <(echo "$got") || fail "the installed tree (+) differs from the expected (-)"

# Each PNG icon is as large as its folder says (width and height from the IHDR chunk).
for png in "$dest"/usr/share/icons/hicolor/*x*/apps/dorvi.png; do
  size=$(basename "$(dirname "$(dirname "$png")")")
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" | awk '{ print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }')
  [ "${w}x${h}" = "$size" ] || fail "$png is ${w}x${h}, not $size"
done

# An installed program must not look for libraries in the build tree.
for program in dorvi dorvi-convert; do
  ! readelf -d "$dest/usr/bin/$program" | grep -E 'RPATH|RUNPATH' || fail "$program keeps a search path"
done

# The installed dorvi-convert converts as the built one does.
sample=samples/stripes.bmp
expected=$(cd "$src" && "$build/cli/dorvi-convert" -o - -p "$sample" | od -An -tx1)
[ -n "$expected" ] || fail "the built dorvi-convert wrote nothing"
[ "$(cd "$src" && "$dest/usr/bin/dorvi-convert" -o - -p "$sample" | od -An -tx1)" = "$expected" ] ||
  fail "the installed dorvi-convert converts $sample otherwise than the built one"
[ "$("$dest/usr/bin/dorvi-convert" --version)" = "dorvi-convert $version" ] || fail "wrong --version"

# man finds the installed pages, bash-completion the installed completion.
if command -v man >/dev/null; then
  [ "$(MANPATH=$dest/usr/share/man man -w dorvi-convert)" = "$dest/usr/share/man/man1/dorvi-convert.1.gz" ] ||
    fail "man does not find dorvi-convert(1) under the installed share/man"
fi
if [ -f /usr/share/bash-completion/bash_completion ]; then
  registered=$(XDG_DATA_DIRS=$dest/usr/share bash -c \
    'source /usr/share/bash-completion/bash_completion; __load_completion dorvi-convert; complete -p dorvi-convert' 2>&1)
  [ "$registered" = "complete -F _dorvi_convert dorvi-convert" ] ||
    fail "bash-completion does not load the installed completion: $registered"
fi

# As a user: a prefix of their own, the command line alone.
prefix=$work/opt
"$cmake" --install "$build" --prefix "$prefix" --component convert >/dev/null
got=$(cd "$prefix" && find . ! -type d | LC_ALL=C sort)
diff -u <(printf '%s\n' ./bin/dorvi-convert ./share/bash-completion/completions/dorvi-convert \
  ./share/cmake/Dorvi/DorviConfig.cmake ./share/cmake/Dorvi/DorviConfigVersion.cmake \
  ./share/cmake/Dorvi/DorviPictures.cmake ./share/man/man1/dorvi-convert.1.gz) <(echo "$got") ||
  fail "the convert component (+) differs"
[ "$(cd "$src" && "$prefix/bin/dorvi-convert" -o - -p "$sample" | od -An -tx1)" = "$expected" ] ||
  fail "dorvi-convert installed under a prefix converts otherwise"
echo "OK: DESTDIR and prefix installations"
