#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, when some
# are missing: with apt-get as root, or through sudo; otherwise it names them.
# Usage: scripts/deps.sh build|test
set -euo pipefail
need=(g++ binutils cmake make python3 nlohmann-json3-dev libx86emu-dev libpng-dev console-data)
if [ "${1:-build}" = test ]; then
  need+=(libgtest-dev dosbox qemu-system-x86 ovmf edid-decode clang libclang-rt-14-dev clang-format xz-utils
         zip mtools groff-base man-db dpkg-dev lintian)
  # the i386 build (CMakePresets.json): the cross compiler and multiarch's i386 libraries
  need+=(g++-i686-linux-gnu libx86emu-dev:i386 libpng-dev:i386 libgtest-dev:i386)
  # the C++ run-time its vcprobe loads, here and in the 32-bit guest (no -dev
  # package above needs it; the cross compiler's copy is off the loader's path)
  need+=(libstdc++6:i386)
fi
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then sudo=(); elif command -v sudo >/dev/null; then sudo=(sudo); else
  echo "Please install as root: apt-get install ${missing[*]}" >&2; exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
fi
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
