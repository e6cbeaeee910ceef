#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Idempotent:
# it runs apt-get only when a package is missing, and updates the lists once.
# Nothing is installed with its recommends (wine's would bring multimedia
# framework plugins, which never belong on these machines).
set -euo pipefail

packages=(
  cmake ninja-build g++ binutils
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64
  wine64 xvfb
  googletest libgtest-dev libbenchmark-dev
  zlib1g-dev libz-mingw-w64-dev
  libpng-dev libjpeg62-turbo-dev libgif-dev libtiff-dev
  clang libclang-rt-14-dev
  imagemagick clang-format python3
  # The reference writers and readers of tests/media/still/best_ratio.
  libjpeg-turbo-progs libtiff-tools python3-pil
)
# wine32, from the i386 architecture (added when missing), runs the win32
# suite, with the 32-bit OpenGL libraries its Direct3D layer (DirectDraw
# surfaces in video memory) needs under Xvfb. A machine whose kernel runs no
# 32-bit programs may fail to set them up: the rest goes on without them.
packages32=(wine32:i386 libgl1:i386 libglx-mesa0:i386 libgl1-mesa-dri:i386)

missing_of() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}
mapfile -t missing < <(missing_of "${packages[@]}")
mapfile -t missing32 < <(missing_of "${packages32[@]}")

SUDO=""
[ "$(id -u)" = 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
apt_get() { $SUDO apt-get -o DPkg::Lock::Timeout=600 "$@"; }
if [ ${#missing[@]} -gt 0 ] || [ ${#missing32[@]} -gt 0 ]; then
  if [ ${#missing32[@]} -gt 0 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  apt_get update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  apt_get install -y -q --no-install-recommends "${missing[@]}"
fi
if [ ${#missing32[@]} -gt 0 ]; then
  echo "setup: installing ${missing32[*]}"
  apt_get install -y -q --no-install-recommends "${missing32[@]}" ||
    echo "setup: the 32-bit wine packages could not be installed; the win32 suite will not run" >&2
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
