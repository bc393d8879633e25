#!/usr/bin/env bash
# scripts/package builds both Debian packages; each holds exactly its files
# with the right modes and owners, has the control fields it should (section,
# version, dependencies from the binaries, no Qt for dorvi-convert), carries no
# path of the build machine, passes lintian without errors, and its
# dorvi-convert converts a sample as the tested build does.
# Usage: package_test.sh SOURCE_DIR PACKAGE_BUILD_DIR VERSION DORVI_CONVERT
# shellcheck source=tests/packaging/lib.sh
source "$(dirname "$0")/lib.sh"
need dpkg-deb dpkg-shlibdeps lintian
src=$(realpath "$1")
build=$(realpath -m "$2")
version=$3
convert=$4
out=$build/out
rm -rf "$out"
"$src/scripts/package" "$build" "$out"

arch=$(dpkg --print-architecture)
deb_window=$out/dorvi_${version}_$arch.deb
deb_convert=$out/dorvi-convert_${version}_$arch.deb
for deb in "$deb_window" "$deb_convert"; do
  [ -f "$deb" ] || fail "no $(basename "$deb"); scripts/package made: $(ls "$out")"
done

# files PACKAGE: "MODE OWNER PATH" for each file, from dpkg-deb -c.
files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | LC_ALL=C sort -k3; }
exe="-rwxr-xr-x root/root"
doc="-rw-r--r-- root/root"
convert_files="$exe ./usr/bin/dorvi-convert
$doc ./usr/share/bash-completion/completions/dorvi-convert
$doc ./usr/share/cmake/Dorvi/DorviConfig.cmake
$doc ./usr/share/cmake/Dorvi/DorviConfigVersion.cmake
$doc ./usr/share/cmake/Dorvi/DorviPictures.cmake"
convert_man="$doc ./usr/share/man/man1/dorvi-convert.1.gz"
expected_window=$(LC_ALL=C sort -k3 <<EOT
$exe ./usr/bin/dorvi
$convert_files
$convert_man
$doc ./usr/share/applications/dorvi.desktop
$doc ./usr/share/doc/dorvi/changelog.gz
$doc ./usr/share/doc/dorvi/copyright
$doc ./usr/share/icons/hicolor/128x128/apps/dorvi.png
$doc ./usr/share/icons/hicolor/16x16/apps/dorvi.png
$doc ./usr/share/icons/hicolor/32x32/apps/dorvi.png
$doc ./usr/share/icons/hicolor/48x48/apps/dorvi.png
$doc ./usr/share/icons/hicolor/64x64/apps/dorvi.png
$doc ./usr/share/icons/hicolor/scalable/apps/dorvi.svg
$doc ./usr/share/man/man1/dorvi.1.gz
$doc ./usr/share/metainfo/dorvi.metainfo.xml
EOT
)
expected_convert=$(LC_ALL=C sort -k3 <<EOT
$convert_files
$convert_man
$doc ./usr/share/doc/dorvi-convert/changelog.gz
$doc ./usr/share/doc/dorvi-convert/copyright
EOT
)
# A dorvi-convert with the codec libraries linked in (DORVI_STATIC_CODECS):
# both packages carry lintian's override for them, and dorvi-convert's
# package depends on none of them.
codecs=(libjpeg62-turbo libpng16-16 libtiff6 libgif7 libwebp7)
static_codecs=false
ldd "$convert" | grep -q libjpeg || static_codecs=true
if $static_codecs; then
  expected_window=$(LC_ALL=C sort -k3 <<<"$expected_window
$doc ./usr/share/lintian/overrides/dorvi")
  expected_convert=$(LC_ALL=C sort -k3 <<<"$expected_convert
$doc ./usr/share/lintian/overrides/dorvi-convert")
fi
diff -u <(echo "$expected_window") <(files "$deb_window") || fail "dorvi: files (+) differ from the expected (-)"
diff -u <(echo "$expected_convert") <(files "$deb_convert") || fail "dorvi-convert: files (+) differ"

dpkg-deb -I "$deb_window"
dpkg-deb -I "$deb_convert"
field() { dpkg-deb -f "$1" "$2"; }
for deb in "$deb_window" "$deb_convert"; do
  [ "$(field "$deb" Version)" = "$version" ] || fail "$deb: Version $(field "$deb" Version)"
  [ "$(field "$deb" Section)" = graphics ] || fail "$deb: Section $(field "$deb" Section)"
  [ "$(field "$deb" Architecture)" = "$arch" ] || fail "$deb: Architecture"
  [ "$(field "$deb" Description | wc -l)" -ge 5 ] || fail "$deb: no extended description"
  depends=$(field "$deb" Depends | tr ',' '\n' | awk '{ print $1 }')
  needed=(libc6)
  if [ "$deb" = "$deb_window" ] || ! $static_codecs; then needed+=(libstdc++6 "${codecs[@]}"); fi
  for library in "${needed[@]}"; do
    grep -qxF "$library" <<<"$depends" || fail "$deb: Depends lacks $library: $(field "$deb" Depends)"
  done
done
if $static_codecs; then
  for library in libstdc++6 "${codecs[@]}"; do
    ! grep -qxF "$library" <<<"$(field "$deb_convert" Depends | tr ',' '\n' | awk '{ print $1 }')" ||
      fail "dorvi-convert: Depends names $library, which is linked in: $(field "$deb_convert" Depends)"
  done
fi
grep -q 'libqt6widgets6' <<<"$(field "$deb_window" Depends)" || fail "dorvi: Depends lacks Qt Widgets"
! grep -i 'qt' <<<"$(field "$deb_convert" Depends)" || fail "dorvi-convert depends on Qt"
for relation in Provides Conflicts Replaces; do
  grep -q '^dorvi-convert' <<<"$(field "$deb_window" "$relation")" || fail "dorvi: $relation lacks dorvi-convert"
done

# No path of this machine's checkout or build folder inside any file.
for deb in "$deb_window" "$deb_convert"; do
  tree=$build/x/$(basename "$deb" .deb)
  rm -rf "$tree" && mkdir -p "$tree"
  dpkg-deb -x "$deb" "$tree"
  for gz in "$tree"/usr/share/man/man1/*.gz "$tree"/usr/share/doc/*/changelog.gz; do gunzip -k "$gz"; done
  ! grep -r -a -l -F -e "$src" -e "$build" "$tree" || fail "$deb carries a build path"
  rm -f "$tree"/usr/share/man/man1/*.1 "$tree"/usr/share/doc/*/changelog
done

# The packaged command line: no Qt library loaded, same bytes as the tested build.
packaged=$build/x/dorvi-convert_${version}_$arch/usr/bin/dorvi-convert
! ldd "$packaged" | grep -i qt || fail "the packaged dorvi-convert loads Qt"
sample=samples/transparent-circle.png
[ "$(cd "$src" && "$packaged" -o - -p "$sample" | od -An -tx1)" = \
  "$(cd "$src" && "$convert" -o - -p "$sample" | od -An -tx1)" ] ||
  fail "the packaged dorvi-convert converts $sample otherwise than the tested build"

# Errors fail; warnings and notes are shown for the record.
lintian --fail-on error --display-info --tag-display-limit 0 "$deb_window" "$deb_convert" ||
  fail "lintian reports errors"
ls -l "$deb_window" "$deb_convert"
echo "OK: both packages"
