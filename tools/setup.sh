#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Idempotent:
# it runs apt-get only when a package is missing, and updates the lists once.
# wine32 comes from the i386 architecture, which it adds when it is missing,
# with the 32-bit OpenGL libraries its Direct3D layer (DirectDraw surfaces in
# video memory) needs under Xvfb.
# Nothing is installed with its recommends (wine's would bring multimedia
# framework plugins, which never belong on these machines).
set -euo pipefail

packages=(
  cmake ninja-build g++ binutils
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64
  wine64 wine32:i386 xvfb
  libgl1:i386 libglx-mesa0:i386 libgl1-mesa-dri:i386
  googletest libgtest-dev libbenchmark-dev
  zlib1g-dev libz-mingw-w64-dev
  libpng-dev libjpeg62-turbo-dev libgif-dev libtiff-dev
  clang libclang-rt-14-dev
  imagemagick clang-format
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -q
  $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
fi

# The posix thread model of both mingw compilers (std::thread needs it).
for arch in x86_64 i686; do
  if [ -x "/usr/bin/$arch-w64-mingw32-g++-posix" ]; then
    :
  else
    echo "setup: $arch-w64-mingw32-g++-posix is missing" >&2
    exit 1
  fi
done
echo "setup: all packages present"

# The peer codecs and photographs of the bench kit, for the video encoder's
# benchmark (bench/video_search_run.sh); only on request, the tests need none.
if [ "${VEXA_SETUP_BENCH:-0}" = 1 ]; then
  bench_missing=()
  for p in vpx-tools libvpx-dev libtheora-bin libtheora-dev mate-backgrounds make; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || bench_missing+=("$p")
  done
  if [ ${#bench_missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" = 0 ] || SUDO="sudo"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${bench_missing[@]}"
  fi
fi
