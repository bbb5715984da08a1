#!/usr/bin/env bash
# The application as `make install` puts it under a temporary prefix, started on an X server of
# its own with no daemon named, starts the daemon installed beside it on its socket, and its
# windows carry the class its menu entry names, so a dock finds the entry. The user's own
# settings, socket and daemon are never touched: every place is in a temporary folder, and only the
# processes started here are ended, by their ids.
#
#   check_installed_app.sh BUILD_DIR
set -euo pipefail

build=$1
tmp=$(mktemp -d)
xvfb='' app='' daemon=''
cleanup() {
  for pid in $app $daemon $xvfb; do kill "$pid" 2>/dev/null || true; done
  for pid in $app $xvfb; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for log in "$tmp"/*.log; do echo "--- $log" >&2; cat "$log" >&2; done
  exit 1
}
# Polls a condition, a tenth of a second apart, for at most `tries` tenths: a bound on a wait,
# never a measure of speed.
wait_for() {
  local tries=$1; shift
  for ((i = 0; i < tries; i++)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || fail "install"

Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp -noreset 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xvfb=$!
display_written() { grep -q '^[0-9]*$' "$tmp/display" 2>/dev/null && [ "$(wc -l <"$tmp/display")" -ge 1 ]; }
wait_for 300 display_written || fail "Xvfb did not start"

mkdir -m 700 "$tmp/home" "$tmp/run" "$tmp/settings"
socket=$tmp/run/wendlark.sock
env -i PATH=/usr/bin:/bin HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/run" \
  XDG_CONFIG_HOME="$tmp/home/.config" XDG_STATE_HOME="$tmp/home/.local/state" \
  DISPLAY=":$(head -1 "$tmp/display")" QT_QPA_PLATFORM=xcb \
  WENDLARK_SOCKET="$socket" WENDLARK_SETTINGS_DIR="$tmp/settings" \
  WENDLARK_REMOTE_LOOPBACK=1 WENDLARK_REDUCE_MOTION=1 \
  "$prefix/bin/wendlark" >"$tmp/app.log" 2>&1 &
app=$!

find_daemon() {
  daemon=$(pgrep -f -- "-socket $socket\$" || true)
  [ -n "$daemon" ] && [ -S "$socket" ]
}
wait_for 300 find_daemon || fail "no daemon listens on $socket"
kill -0 "$app" 2>/dev/null || fail "the application ended"
program=$(readlink "/proc/$daemon/exe")
[ "$program" = "$prefix/bin/wendlarkd" ] || fail "the daemon runs $program, not the one beside the app"

export DISPLAY=":$(head -1 "$tmp/display")"
wm_class=$(sed -n 's/^StartupWMClass=//p' "$prefix/share/applications/com.wendlark.Wendlark.desktop")
[ -n "$wm_class" ] || fail "the menu entry names no window class"
# A window just made may not carry its class yet: wait until every one does.
window_classes() {
  classes=""
  local unnamed=0 window class
  for window in $(xdotool search --pid "$app" 2>/dev/null); do
    class=$(xprop -id "$window" WM_CLASS 2>/dev/null | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\(.*\)"$/\1/p')
    if [ -n "$class" ]; then classes+=$class$'\n'; else unnamed=1; fi
  done
  [ -n "$classes" ] && [ "$unnamed" = 0 ]
}
wait_for 300 window_classes || fail "the application shows no window, or one without a class ('$classes')"
if grep -vqx "$wm_class" <<<"${classes%$'\n'}"; then
  fail "window classes '$classes', the menu entry names '$wm_class'"
fi
echo "the installed application started $program; its windows are of class $wm_class"
