#!/bin/sh
# Builds the Debian package with cpack, checks that it holds the program and
# its manual page, unpacks it into a scratch root and runs the installed
# program. Skipped (77) where the Debian tools are missing.
# Usage: debian_package_test.sh CPACK CPackConfig.cmake
set -eu
cpack=$1
config=$2
command -v dpkg-deb >/dev/null 2>&1 || { echo "dpkg-deb is missing"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cpack" --config "$config" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  exit 1
}
deb=$(ls "$work"/out/quolt_*.deb)

dpkg-deb -c "$deb" >"$work/contents"
for wanted in ./usr/bin/quolt ./usr/share/man/man1/quolt.1; do
  grep -q " $wanted\$" "$work/contents" || {
    echo "the package lacks $wanted:"
    cat "$work/contents"
    exit 1
  }
done
[ "$(dpkg-deb -f "$deb" Package)" = quolt ] || { echo "wrong package name"; exit 1; }

# Installed into a scratch root, the program runs and names itself.
mkdir "$work/root"
if command -v dpkg >/dev/null 2>&1 && [ "$(id -u)" = 0 ]; then
  mkdir -p "$work/root/var/lib/dpkg/info" "$work/root/var/lib/dpkg/updates"
  touch "$work/root/var/lib/dpkg/status"
  dpkg --root="$work/root" --force-depends --force-not-root -i "$deb" >"$work/dpkg.log" 2>&1 || {
    cat "$work/dpkg.log"
    exit 1
  }
else
  dpkg-deb -x "$deb" "$work/root"
fi
version=$("$work/root/usr/bin/quolt" --version)
case "$version" in
  "quolt "*) ;;
  *) echo "unexpected version output: $version"; exit 1 ;;
esac
# The package carries the version the program names itself by.
packaged=$(dpkg-deb -f "$deb" Version)
[ "$(echo "$version" | head -n 1)" = "quolt $packaged" ] || {
  echo "the package's version $packaged is not the program's: $(echo "$version" | head -n 1)"
  exit 1
}
echo "installed: $(echo "$version" | head -n 1)"
