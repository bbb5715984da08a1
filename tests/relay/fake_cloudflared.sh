#!/bin/sh
# Stands in for the tunnel tool in the tunnel manager's tests. It appends a line to the record
# file named by FAKE_TUNNEL_RECORD for each launch ("start", its pid and its arguments, separated
# by tabs) and when it is asked to terminate ("terminated" and its pid), and writes to its error
# output what a tunnel tool would:
#   FAKE_TUNNEL_OUTPUT       the text written instead of the default lines (printf %b escapes);
#                            each "~" in it splits the text into separate writes
#   FAKE_TUNNEL_EXIT         after writing, exit with this status instead of running on
#   FAKE_TUNNEL_EXIT_LAUNCHES  exit only on the first this many launches of the record
#   FAKE_TUNNEL_REMOVE_SELF  remove this script before exiting, so it cannot be launched again
#   FAKE_TUNNEL_IGNORE_TERM  pay no heed to a termination request
# The default lines carry the address https://launch-<n>.trycloudflare.com for the n-th launch.
record="${FAKE_TUNNEL_RECORD:?}"

# Set before the launch is recorded, so a test that has seen the launch may ask it to terminate.
if [ -n "$FAKE_TUNNEL_IGNORE_TERM" ]; then
    trap '' TERM
else
    sleeper=
    trap '[ -n "$sleeper" ] && kill "$sleeper" 2>/dev/null
          printf "terminated\t%s\n" "$$" >>"$record"; exit 0' TERM
fi

# One write, so that a termination record never lands inside it.
tab=$(printf '\t')
line="start$tab$$"
for argument in "$@"; do line="$line$tab$argument"; done
printf '%s\n' "$line" >>"$record"
launch=$(grep -c '^start' "$record")

if [ -n "${FAKE_TUNNEL_OUTPUT+set}" ]; then
    rest="$FAKE_TUNNEL_OUTPUT"
    while :; do
        piece="${rest%%~*}"
        printf '%b' "$piece" >&2
        [ "$piece" = "$rest" ] && break
        rest="${rest#*~}"
        sleep 0.05
    done
else
    printf 'INF starting a quick tunnel to %s\n' "$3" >&2
    printf 'INF your address: https://launch-%s.trycloudflare.com (valid while this runs)\n' \
        "$launch" >&2
    printf 'INF connection registered\n' >&2
fi

if [ -n "$FAKE_TUNNEL_EXIT" ] && [ "$launch" -le "${FAKE_TUNNEL_EXIT_LAUNCHES:-$launch}" ]; then
    [ -n "$FAKE_TUNNEL_REMOVE_SELF" ] && rm -f -- "$0"
    exit "$FAKE_TUNNEL_EXIT"
fi

[ -n "$FAKE_TUNNEL_IGNORE_TERM" ] && exec sleep 60
# Short naps: one outlives the script only when the script is killed outright.
while :; do
    sleep 1 &
    sleeper=$!
    wait "$sleeper"
done
