#!/usr/bin/env bash
# `make package`'s Debian package, built from the build folder into a temporary folder: apt
# resolves its dependencies, it holds exactly what `cmake --install --prefix /usr` installs, lintian
# finds no errors, and what it installs names the programs where it installs them. Nothing is
# installed on this machine.
#
#   check_debian_package.sh BUILD_DIR
set -euo pipefail

build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# lintian and apt keep caches under the home folder.
export HOME=$tmp/home XDG_CACHE_HOME=$tmp/home/.cache
mkdir -p "$HOME"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/package" >"$tmp/cpack.log" 2>&1 \
  || { cat "$tmp/cpack.log"; fail "cpack"; }
debs=("$tmp"/package/wendlark_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single wendlark_*.deb: ${debs[*]}"
deb=${debs[0]}

# dpkg-shlibdeps found the libraries' packages, and apt can satisfy them on this machine.
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libqt6widgets6' <<<"$depends" || fail "Depends does not name Qt's widgets: '$depends'"
apt-get install --simulate "$deb" >"$tmp/apt.log" 2>&1 || { cat "$tmp/apt.log"; fail "apt-get --simulate"; }
grep -q '^Inst wendlark ' "$tmp/apt.log" || { cat "$tmp/apt.log"; fail "apt would not install it"; }

# The package's list equals the install's, directories included.
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^$' | sort >"$tmp/package.list"
DESTDIR=$tmp/root cmake --install "$build" --prefix /usr >"$tmp/install.log" \
  || { cat "$tmp/install.log"; fail "install"; }
(cd "$tmp/root" && find . -mindepth 1 | sed 's|^\./|/|' | sort) >"$tmp/install.list"
diff -u "$tmp/install.list" "$tmp/package.list" >&2 || fail "package and install differ (- install, + package)"

# Status 2 is a finding at error level, 1 a lintian that did not run.
status=0
lintian --no-cfg --fail-on error "$deb" >"$tmp/lintian.log" 2>&1 || status=$?
cat "$tmp/lintian.log"
[ "$status" -ne 1 ] || fail "lintian did not run"
if [ "$status" -ne 0 ] || grep -q '^E: ' "$tmp/lintian.log"; then fail "lintian reports errors"; fi

# What the package installs names its programs where they are: the relay's unit, the menu entry.
dpkg-deb -x "$deb" "$tmp/unpacked"
unit=$(find "$tmp/unpacked" -name wendlark-relay.service)
[ -n "$unit" ] || fail "no unit for the relay"
program=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$unit")
[ -x "$tmp/unpacked$program" ] || fail "the unit starts $program, which the package does not hold"
exec_line=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$tmp/unpacked/usr/share/applications/com.wendlark.Wendlark.desktop" | head -1)
[ -x "$tmp/unpacked/usr/bin/$exec_line" ] || fail "the menu entry starts $exec_line, not in /usr/bin"
echo "package $(basename "$deb") passes"
