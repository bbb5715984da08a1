#!/usr/bin/env bash
# The menu entry, the AppStream metadata and the manual pages, as `make install` puts them under a
# temporary prefix, pass the desktop's own checkers; each manual page lists every option its
# program's --help lists; the metadata's release is the version the programs report.
#
#   check_installed_files.sh BUILD_DIR
set -euo pipefail

build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$tmp/usr
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "install"; }
share=$prefix/share
app_id=com.wendlark.Wendlark

out=$(desktop-file-validate "$share/applications/$app_id.desktop" 2>&1) \
  || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate has remarks: $out"

appstreamcli validate --no-net "$share/metainfo/$app_id.metainfo.xml" \
  || fail "appstreamcli validate"
# The whole tree: the launchable's desktop entry must be there too.
appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli validate-tree"

# Each size's picture is that size, and the scalable and symbolic drawings are there.
for size in 16 22 24 32 48 64 128 256 512; do
  png=$share/icons/hicolor/${size}x${size}/apps/$app_id.png
  file -b "$png" | grep -q "^PNG image data, $size x $size," || fail "$png: $(file -b "$png")"
done
for svg in scalable/apps/$app_id.svg symbolic/apps/$app_id-symbolic.svg; do
  grep -q '<svg' "$share/icons/hicolor/$svg" || fail "no drawing $svg"
done

# The version every program reports, with no display to reach.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/wendlark" --version) \
  || fail "wendlark --version"
version=${version#wendlark }
release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$share/metainfo/$app_id.metainfo.xml")
[ "$release" = "$version" ] || fail "metadata release '$release', wendlark --version '$version'"

for program in wendlark wendlarkd wendlark-relay; do
  page=$share/man/man1/$program.1.gz
  [ -f "$page" ] || fail "no manual page $page"
  # A page that groff warns about, or that man cannot find its way through, fails here.
  LC_ALL=C MANWIDTH=80 man --warnings -l "$page" >"$tmp/page.txt" 2>"$tmp/page.err" \
    || fail "man -l $program: $(cat "$tmp/page.err")"
  [ ! -s "$tmp/page.err" ] || fail "man warns on $program: $(cat "$tmp/page.err")"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES ENVIRONMENT 'SEE ALSO'; do
    grep -q "^$section\$" "$tmp/page.txt" || fail "$program's page has no $section"
  done
  grep -q "Wendlark $version" "$tmp/page.txt" || fail "$program's page is not for version $version"

  # Whatever the help lists, the page lists too (the help may end with status 2 while a program
  # has none yet: its text is read all the same).
  help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/$program" --help 2>&1 || true)
  options=$(grep -oE '(^|[^[:alnum:]_-])--?[a-z][a-z0-9-]*' <<<"$help" | grep -oE -- '--?[a-z][a-z0-9-]*' | sort -u)
  [ -n "$options" ] || fail "$program --help names no options: $help"
  text=$(tr -s ' \n' '  ' <"$tmp/page.txt")
  for option in $options; do
    grep -qE -- "(^|[^[:alnum:]_-])$option([^[:alnum:]_-]|\$)" <<<"$text" \
      || fail "$program's page does not list $option, which its --help does"
  done
done
echo "installed desktop files pass"
