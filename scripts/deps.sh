#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, when some
# are missing: with apt-get as root, or through sudo; otherwise it names them.
# It also gives apt Debian's source packages (a deb-src entry) when it has
# none: the build fetches libx86emu's source with apt-get source
# (cmake/x86emu.cmake).
# Usage: scripts/deps.sh build|test
set -euo pipefail
need=(g++ binutils cmake make python3 nlohmann-json3-dev libpng-dev console-data dpkg-dev patch)
if [ "${1:-build}" = test ]; then
  need+=(libgtest-dev dosbox qemu-system-x86 ovmf edid-decode clang libclang-rt-14-dev clang-format xz-utils
         zip mtools groff-base man-db lintian)
  # the i386 build (CMakePresets.json): the cross compiler and multiarch's i386 libraries
  need+=(g++-i686-linux-gnu libpng-dev:i386 libgtest-dev:i386)
  # the C++ run-time its vcprobe loads, here and in the 32-bit guest (no -dev
  # package above needs it; the cross compiler's copy is off the loader's path)
  need+=(libstdc++6:i386)
fi
# The source package the build fetches: libx86emu as Debian 12 ships it.
source_package=libx86emu=3.5-1
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
have_source() { apt-get source --print-uris -qq "$source_package" 2>/dev/null | grep -q "\.dsc'"; }
if [ ${#missing[@]} -eq 0 ] && have_source; then exit 0; fi
if [ "$(id -u)" -eq 0 ]; then sudo=(); elif command -v sudo >/dev/null; then sudo=(sudo); else
  echo "Please, as root: add a deb-src entry for Debian 12 (bookworm) to apt's sources, apt-get update" >&2
  [ ${#missing[@]} -eq 0 ] || echo "and apt-get install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if ! have_source; then
  # Debian's own archive, as the deb entries of a Debian 12 system name it.
  echo "Adding Debian 12's source packages to apt (/etc/apt/sources.list.d/vcprobe-deb-src.sources)" >&2
  printf '%s\n' 'Types: deb-src' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm bookworm-updates' \
    'Components: main' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' |
    "${sudo[@]}" tee /etc/apt/sources.list.d/vcprobe-deb-src.sources >/dev/null
  "${sudo[@]}" apt-get update -qq
fi
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}" >&2
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
fi
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
