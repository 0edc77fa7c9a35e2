#!/usr/bin/env bash
# Makes the Debian packages of a build tree (cpack) and checks them: what each holds
# (and that no program built on the tests' clock is among it), that kivobsl-cli
# depends on no desktop library, that lintian finds no error and no
# warning, and that kivobsl-cli and kivobsl-sim run from their package unpacked into a
# temporary root.
# Usage: tools/check-packages.sh <build-dir>   (the .deb files are left there)
set -euo pipefail
dir="$1"
rm -f "$dir"/kivobsl*_*.deb
(cd "$dir" && cpack -G DEB > /dev/null)
cli_deb="$(ls "$dir"/kivobsl-cli_*.deb)"
window_deb="$(ls "$dir"/kivobsl_*.deb 2> /dev/null || true)"

failed=0
holds() {  # holds DEB FILE...: each FILE is in the package
  local deb="$1" listing
  shift
  listing="$(dpkg-deb -c "$deb")"
  for f in "$@"; do
    if ! grep -q " $f\$" <<< "$listing"; then
      echo "missing from $(basename "$deb"): $f" >&2
      failed=1
    fi
  done
}

for deb in "$cli_deb" $window_deb; do
  echo "== $deb"
  dpkg-deb --field "$deb" Package Version Architecture Depends
done
holds "$cli_deb" ./usr/bin/kivobsl-cli ./usr/bin/kivobsl-sim \
  ./usr/share/man/man1/kivobsl-cli.1.gz ./usr/share/man/man1/kivobsl-sim.1.gz \
  ./usr/share/doc/kivobsl-cli/copyright ./usr/share/doc/kivobsl-cli/changelog.gz \
  ./usr/share/doc/kivobsl-cli/serial-ports.txt
if [ -n "$window_deb" ]; then
  holds "$window_deb" ./usr/bin/kivobsl ./usr/share/applications/kivobsl.desktop \
    ./usr/share/icons/hicolor/scalable/apps/kivobsl.svg ./usr/share/man/man1/kivobsl.1.gz \
    ./usr/share/doc/kivobsl/copyright ./usr/share/doc/kivobsl/changelog.gz
fi
# The programs built on the tests' clock never ship: installed programs keep real time.
for deb in "$cli_deb" $window_deb; do
  if dpkg-deb -c "$deb" | grep -q "testclock"; then
    echo "$(basename "$deb") holds a program built on the tests' clock" >&2
    failed=1
  fi
done
# A headless machine takes the command line without the desktop's libraries.
if dpkg-deb --field "$cli_deb" Depends | grep -Eq "libqt6(gui|widgets)|libx11|libgl"; then
  echo "kivobsl-cli depends on a desktop library" >&2
  failed=1
fi
echo "== lintian"
# lintian says it prefers not to run as root (CI does); that note is not a finding.
status=0
findings="$(lintian --fail-on error,warning "$cli_deb" $window_deb 2>&1)" || status=$?
grep -v "running with root privileges is not recommended" <<< "$findings" || true
if [ "$status" != 0 ]; then
  echo "lintian found errors or warnings (status $status)" >&2
  failed=1
fi

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg -x "$cli_deb" "$root"
echo "== run from the unpacked kivobsl-cli package"
"$root/usr/bin/kivobsl-cli" --version
"$root/usr/bin/kivobsl-sim" --version
image="$("$root/usr/bin/kivobsl-cli" image)"
head -n 3 <<< "$image"
[ "$failed" = 0 ]
echo "=== packages ok: $cli_deb $window_deb"
