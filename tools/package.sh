#!/usr/bin/env bash
# Builds the Debian package (Release, with the window) in build-package/, lists what
# it holds, checks that the programs, desktop entry, icon and manual page are in it,
# and runs kivobsl-cli and kivobsl-sim from the package unpacked into a temporary root.
# Usage: tools/package.sh   (the .deb is left in build-package/)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
bash tools/setup.sh
dir=build-package
# Built as a packager builds: Release, warnings shown but not fatal.
bash tools/build.sh "$dir" -DCMAKE_BUILD_TYPE=Release -DKIVO_WERROR=OFF -DKIVO_BUILD_TESTS=OFF \
  -DKIVO_BUILD_GUI=ON
rm -f "$dir"/kivobsl_*.deb
(cd "$dir" && cpack -G DEB > /dev/null)
deb="$(ls "$dir"/kivobsl_*.deb)"
echo "== $deb"
dpkg-deb --field "$deb" Package Version Architecture Depends
echo "== contents"
listing="$(dpkg-deb -c "$deb")"
echo "$listing"

missing=0
for f in ./usr/bin/kivobsl ./usr/bin/kivobsl-cli ./usr/bin/kivobsl-sim \
  ./usr/share/applications/kivobsl.desktop \
  ./usr/share/icons/hicolor/scalable/apps/kivobsl.svg \
  ./usr/share/man/man1/kivobsl-cli.1.gz ./usr/share/man/man1/kivobsl-sim.1.gz \
  ./usr/share/doc/kivobsl/serial-ports.txt; do
  if ! grep -q " $f\$" <<< "$listing"; then
    echo "missing from the package: $f" >&2
    missing=1
  fi
done
[ "$missing" = 0 ]

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
echo "== run from the unpacked package"
"$root/usr/bin/kivobsl-cli" --version
"$root/usr/bin/kivobsl-sim" --version
image="$("$root/usr/bin/kivobsl-cli" image)"
head -n 3 <<< "$image"
echo "=== package ok: $deb"
