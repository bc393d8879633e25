#!/usr/bin/env bash
# Builds the codec libraries to WebAssembly from Debian's own source packages,
# once, into a cache folder outside the checkout:
#   web/build-codecs.sh PREFIX
# PREFIX ends up with include/ and lib/ (static libraries) and versions.txt.
# libtiff gets zlib, JPEG, old JPEG, WebP, ZSTD and LZMA; JBIG and LERC
# (rare in TIFF files) are left out, and libdeflate, which only speeds up
# what zlib does.
# The versions are those of the -dev packages installed for the native build,
# so that both builds decode alike; a version the mirror no longer serves
# falls back to the next older one that it lists, and versions.txt says which.
# The deb-src lines live in a private apt configuration (APT_CONFIG): the
# machine's own apt sources are left as they are.
set -euo pipefail

prefix=$1
work=$prefix.work
rm -rf "$work"
mkdir -p "$work/src" "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/apt/sources.list.d" \
         "$prefix/include" "$prefix/lib"
jobs=${DORVI_WEB_JOBS:-8}

# --- the private apt configuration: deb-src beside each of the machine's deb sources
for f in /etc/apt/sources.list.d/*.sources; do
  [ -e "$f" ] || continue
  # deb822 stanzas: the same stanza with Types: deb-src.
  sed -n '/^Types:/{s/^Types:.*/Types: deb-src/;p;b};p' "$f" >"$work/apt/sources.list.d/$(basename "$f")"
done
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list >"$work/apt/sources.list"
else
  : >"$work/apt/sources.list"
fi
cat >"$work/apt/apt.conf" <<CONF
Dir::Etc::SourceList "$work/apt/sources.list";
Dir::Etc::SourceParts "$work/apt/sources.list.d";
Dir::State::Lists "$work/apt/lists";
Dir::Cache "$work/apt/cache";
Dir::State::status "/var/lib/dpkg/status";
APT::Sandbox::User "$(id -un)";
CONF
export APT_CONFIG=$work/apt/apt.conf
apt-get -qq update

# The source package and version behind an installed binary package.
nativeVersion() { dpkg-query -W -f='${source:Version}' "$1"; }

# Fetches source package $1 at version $2 or, failing that, an older one the
# index lists; prints the folder and records the version.
fetch() {
  local pkg=$1 want=$2 v dir
  local versions
  versions=$(apt-cache showsrc "$pkg" 2>/dev/null | sed -n 's/^Version: //p' | sort -u)
  # the wanted one first, then the listed ones below it, newest first, then
  # those above it, nearest first
  local order=("$want")
  while read -r v; do
    if [ -n "$v" ] && dpkg --compare-versions "$v" lt "$want"; then order+=("$v"); fi
  done < <(printf '%s\n' "$versions" | sort -r -V)
  while read -r v; do
    if [ -n "$v" ] && dpkg --compare-versions "$v" gt "$want"; then order+=("$v"); fi
  done < <(printf '%s\n' "$versions" | sort -V)
  for v in "${order[@]}"; do
    rm -rf "$work/src/$pkg"
    mkdir -p "$work/src/$pkg"
    if (cd "$work/src/$pkg" && apt-get source -qq --only-source "$pkg=$v" >"$work/src/$pkg.log" 2>&1); then
      dir=$(find "$work/src/$pkg" -mindepth 1 -maxdepth 1 -type d | head -1)
      local note=""
      [ "$v" = "$want" ] || note=" (the native build has $want, which the mirror does not serve)"
      echo "$pkg $v$note" >>"$work/versions.txt"
      echo "$dir"
      return 0
    fi
  done
  echo "build-codecs: cannot fetch the source of $pkg (wanted $want)" >&2
  cat "$work/src/$pkg.log" >&2
  return 1
}

# emcmake runs CMake's test programs under node; Node 20 rejects the flag that
# emscripten 3.1.6 adds, so name the emulator ourselves.
cmakeWasm() {
  local src=$1 build=$2
  shift 2
  emcmake cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CROSSCOMPILING_EMULATOR="/usr/bin/node;--no-experimental-fetch" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >"$build.log" 2>&1 ||
    { cat "$build.log" >&2; return 1; }
}
# A size check whose test program failed stores its exit code as the size and
# builds a wrong library silently: insist on wasm32's 4.
checkSizeT() {
  local found
  found=$(grep -E '^(SIZEOF_)?SIZE_T:INTERNAL=' "$1/CMakeCache.txt" | cut -d= -f2)
  [ "$found" = 4 ] || { echo "build-codecs: $1 detected size_t as '$found', not 4" >&2; return 1; }
}
ninjaInstall() { cmake --build "$1" -j "$jobs" >>"$1.log" 2>&1 && cmake --install "$1" >>"$1.log" 2>&1 || { tail -40 "$1.log" >&2; return 1; }; }
export CFLAGS="-O2"
: >"$work/versions.txt"

# Compiles C files $3... of folder $1 into the static library $2.
compileFiles() {
  local dir=$1 lib=$2 f
  shift 2
  mkdir -p "$work/obj"
  for f in "$@"; do
    emcc $CFLAGS -c "$dir/$f.c" -o "$work/obj/$f.o"
  done
  emar rcs "$lib" "$work"/obj/*.o
  rm -rf "$work/obj"
}

# --- zlib: its CMake wants win32/, which Debian's source leaves out; compile the files.
src=$(fetch zlib "$(nativeVersion zlib1g-dev)")
CFLAGS="-O2 -DZ_HAVE_UNISTD_H" compileFiles "$src" "$prefix/lib/libz.a" adler32 compress crc32 deflate gzclose \
  gzlib gzread gzwrite infback inffast inflate inftrees trees uncompr zutil
cp "$src/zlib.h" "$src/zconf.h" "$prefix/include/"

# --- libjpeg-turbo
src=$(fetch libjpeg-turbo "$(nativeVersion libjpeg62-turbo-dev)")
# wasm has 64-bit integers where size_t has 32 bits: the Huffman decoder gets
# its 64-bit bit buffer, as libjpeg-turbo gives it to x32, and refills it a
# third as often.
sed -i 's/defined(__x86_64__) && defined(__ILP32__)/(defined(__x86_64__) \&\& defined(__ILP32__)) || defined(__wasm__)/' \
  "$src/jdhuff.h" "$src/jdhuff.c"
[ "$(grep -c '__wasm__' "$src/jdhuff.h" "$src/jdhuff.c" | grep -c ':1$')" = 2 ] ||
  echo "build-codecs: libjpeg-turbo's Huffman decoder keeps its 32-bit bit buffer here" >&2
cmakeWasm "$src" "$work/jpeg" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
checkSizeT "$work/jpeg"
ninjaInstall "$work/jpeg"

# --- libpng
src=$(fetch libpng1.6 "$(nativeVersion libpng-dev)")
cmakeWasm "$src" "$work/png" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
ninjaInstall "$work/png"

# --- giflib: no CMake; its library is a handful of files.
src=$(fetch giflib "$(nativeVersion libgif-dev)")
compileFiles "$src" "$prefix/lib/libgif.a" dgif_lib egif_lib gifalloc gif_err gif_font gif_hash \
  openbsd-reallocarray quantize
cp "$src/gif_lib.h" "$prefix/include/"

# --- libwebp
src=$(fetch libwebp "$(nativeVersion libwebp-dev)")
cmakeWasm "$src" "$work/webp" -DWEBP_ENABLE_SIMD=OFF -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF \
  -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
  -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF -DWEBP_BUILD_WEBP_JS=OFF \
  -DWEBP_NEAR_LOSSLESS=ON -DWEBP_ENABLE_SWAP_16BIT_CSP=OFF
ninjaInstall "$work/webp"

# --- zstd and xz's liblzma, for ZSTD and LZMA compressed TIFF files
src=$(fetch libzstd "$(nativeVersion libzstd1)")
cmakeWasm "$src/build/cmake" "$work/zstd" -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_STATIC=ON \
  -DZSTD_BUILD_TESTS=OFF -DZSTD_MULTITHREAD_SUPPORT=OFF -DZSTD_LEGACY_SUPPORT=OFF -DZSTD_BUILD_CONTRIB=OFF \
  -DCMAKE_C_FLAGS="-DZSTD_DISABLE_ASM"
ninjaInstall "$work/zstd"
src=$(fetch xz-utils "$(nativeVersion liblzma5)")
# CMake's byte-order test looks for a string in the compiled test program,
# which wasm does not hold as it looks for: wasm is little endian, said here.
cmakeWasm "$src" "$work/xz" -DENABLE_THREADS=no -DCREATE_XZ_SYMLINKS=OFF -DCREATE_LZMA_SYMLINKS=OFF \
  -DHAVE_is_big=1 -Dis_big=0
cmake --build "$work/xz" -j "$jobs" --target liblzma >>"$work/xz.log" 2>&1 || { tail -40 "$work/xz.log" >&2; exit 1; }
cp "$work/xz/liblzma.a" "$prefix/lib/"
cp -r "$src/src/liblzma/api/lzma.h" "$src/src/liblzma/api/lzma" "$prefix/include/"

# --- libtiff with zlib, JPEG (and old JPEG), WebP, ZSTD and LZMA
src=$(fetch tiff "$(nativeVersion libtiff-dev)")
cmakeWasm "$src" "$work/tiff" -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF -Dcxx=OFF \
  -Dzlib=ON -Djpeg=ON -Dold-jpeg=ON -Dwebp=ON -Dlzma=ON -Dzstd=ON -Djbig=OFF -Dlerc=OFF -Dlibdeflate=OFF \
  -Djpeg12=OFF -Dpixarlog=ON \
  -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" \
  -DJPEG_LIBRARY="$prefix/lib/libjpeg.a" -DJPEG_INCLUDE_DIR="$prefix/include" \
  -DWebP_LIBRARY="$prefix/lib/libwebp.a" -DWebP_INCLUDE_DIR="$prefix/include" \
  -DZSTD_LIBRARY="$prefix/lib/libzstd.a" -DZSTD_INCLUDE_DIR="$prefix/include" \
  -DLIBLZMA_LIBRARY="$prefix/lib/liblzma.a" -DLIBLZMA_INCLUDE_DIR="$prefix/include"
checkSizeT "$work/tiff"
ninjaInstall "$work/tiff"

# What libtiff took: a codec it did not find would leave that format out silently.
for codec in zlib jpeg webp zstd lzma; do
  grep -Eq "^${codec}:BOOL=ON" "$work/tiff/CMakeCache.txt" || { echo "build-codecs: libtiff without $codec" >&2; exit 1; }
done
grep -E "^ +(ZIP|JPEG|Old JPEG|WEBP|ZSTD|LZMA|JBIG|LERC).*:" "$work/tiff.log" | sed 's/^ */libtiff: /' >>"$work/versions.txt" || true
cp "$work/versions.txt" "$prefix/versions.txt"
rm -rf "$work"
