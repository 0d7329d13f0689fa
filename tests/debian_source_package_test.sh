#!/bin/sh
# The Debian source package in debian/: a copy of the source tree is built
# as the Debian tools build it (dpkg-buildpackage, source and binary), lintian
# finds no error and no warning in either, and the package's own test, a
# round trip of a file, passes with the program the package installs.
# NEWS is debian/changelog (a link to it) and debian/copyright is the
# file the build makes of LICENSE. Skipped (77) where the Debian tools or
# the build's dependencies are missing.
# Usage: debian_source_package_test.sh SOURCE_DIR GENERATED_COPYRIGHT
set -eu
source_dir=$1
generated_copyright=$2

cmp "$source_dir/NEWS" "$source_dir/debian/changelog" || {
  echo "NEWS is not debian/changelog: NEWS is a link to it, a new entry goes there"
  exit 1
}
cmp "$generated_copyright" "$source_dir/debian/copyright" || {
  echo "debian/copyright is not the copyright file made of LICENSE"
  exit 1
}

for tool in dpkg-buildpackage dpkg-source dpkg-parsechangelog dh; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is missing"; exit 77; }
done
(cd "$source_dir" && dpkg-checkbuilddeps) || { echo "the build's dependencies are missing"; exit 77; }

version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
work=$(mktemp -d /tmp/qsXXXXXX)
trap 'rm -rf "$work"' EXIT
tree="$work/quolt-$version"
mkdir "$tree"
# The files of the source, without builds or what a build left in debian/.
if git -C "$source_dir" rev-parse --show-toplevel >/dev/null 2>&1; then
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\n" "$f"; done' sh |
    tar -cf - -T -) | tar -xf - -C "$tree"
else
  (cd "$source_dir" && tar -cf - --exclude=./.git --exclude='./build' --exclude='./build-*' \
    --exclude='./obj-*' --exclude=./debian/quolt --exclude=./debian/.debhelper .) |
    tar -xf - -C "$tree"
fi

export DEB_BUILD_OPTIONS="parallel=4"
(cd "$tree" && dpkg-buildpackage -us -uc -S && dpkg-buildpackage -us -uc -b) \
  >"$work/build.log" 2>&1 || {
  tail -n 60 "$work/build.log"
  exit 1
}
grep -q "round trip: the file came back" "$work/build.log" || {
  echo "the build ran no round trip"
  exit 1
}
deb="$work/quolt_${version}_amd64.deb"
[ -e "$deb" ] || deb=$(ls "$work"/quolt_"$version"_*.deb | grep -v dbgsym)

# lintian's errors (E:) and warnings (W:); its notes (I:) and the remark
# that it runs as root do not count.
if command -v lintian >/dev/null 2>&1; then
  lintian "$work/quolt_$version.dsc" "$deb" >"$work/lintian.log" 2>&1 || true
  if grep -E '^(E|W): ' "$work/lintian.log"; then
    echo "lintian finds the above in the source or the binary package"
    exit 1
  fi
else
  echo "lintian is missing: the packages are not checked by it"
fi

# The package's test, run as autopkgtest runs it, on the program unpacked
# from the package; the README stays where the help page names it.
dpkg-deb -x "$deb" "$work/root"
[ -f "$work/root/usr/share/doc/quolt/README.md" ] || {
  echo "the package has no /usr/share/doc/quolt/README.md"
  exit 1
}
grep -q '^Tests: round-trip$' "$tree/debian/tests/control"
QUOLT="$work/root/usr/bin/quolt" sh "$tree/debian/tests/round-trip"
