#!/bin/sh
# Builds the Debian package with cpack, checks that it holds the program, its
# manual page, its documents and the shell completions, that lintian (where
# installed) finds no error and no warning in it and hardening-check (where
# installed, for a hardened build) none in its program, unpacks it into a
# scratch root and runs the installed program. Skipped (77) where the Debian
# tools are missing.
# Usage: debian_package_test.sh CPACK CPackConfig.cmake SOURCE_DIR HARDENED
set -eu
cpack=$1
config=$2
source_dir=$3
hardened=$4
command -v dpkg-deb >/dev/null 2>&1 || { echo "dpkg-deb is missing"; exit 77; }

# A short name: the help page names the installed README in full, on one
# line of the screen.
work=$(mktemp -d /tmp/qdXXXXXX)
trap 'rm -rf "$work"' EXIT

"$cpack" --config "$config" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  exit 1
}
deb=$(ls "$work"/out/quolt_*.deb)

dpkg-deb -c "$deb" >"$work/contents"
for wanted in ./usr/bin/quolt ./usr/share/man/man1/quolt.1.gz \
  ./usr/share/doc/quolt/README.md ./usr/share/doc/quolt/copyright \
  ./usr/share/doc/quolt/changelog.gz ./usr/share/bash-completion/completions/quolt \
  ./usr/share/zsh/vendor-completions/_quolt ./usr/share/fish/vendor_completions.d/quolt.fish; do
  grep -q " $wanted\$" "$work/contents" || {
    echo "the package lacks $wanted:"
    cat "$work/contents"
    exit 1
  }
done
[ "$(dpkg-deb -f "$deb" Package)" = quolt ] || { echo "wrong package name"; exit 1; }

# lintian's errors (E:) and warnings (W:); its notes (I:) and the remark
# that it runs as root do not count.
if command -v lintian >/dev/null 2>&1; then
  lintian "$deb" >"$work/lintian.log" 2>&1 || true
  if grep -E '^(E|W): ' "$work/lintian.log"; then
    echo "lintian finds the above in the package"
    exit 1
  fi
else
  echo "lintian is missing: the package is not checked by it"
fi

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
cmp "$source_dir/README.md" "$work/root/usr/share/doc/quolt/README.md"

# Debian 12's C start files carry no control-flow note, so no program linked
# there can show one: that check alone is left out.
if [ "$hardened" = ON ] && command -v hardening-check >/dev/null 2>&1; then
  hardening-check --nocfprotection "$work/root/usr/bin/quolt" >"$work/hardening.log" 2>&1 || {
    cat "$work/hardening.log"
    exit 1
  }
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
# The help page points to the README where the package put it.
readme="$work/root/usr/share/doc/quolt/README.md"
"$work/root/usr/bin/quolt" /H >"$work/help" 2>&1 || true
grep -qF "Documentation: quolt(1), $readme" "$work/help" || {
  echo "the help page does not name the installed README, $readme:"
  grep Documentation "$work/help"
  exit 1
}
echo "installed: $(echo "$version" | head -n 1)"
