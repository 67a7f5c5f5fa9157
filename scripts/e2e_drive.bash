# shellcheck shell=bash
# The steps that drive the real program on an X display, shared by the end-to-end scripts (scripts/e2e,
# scripts/linux-portable-test), which source this file: checks counted in $passed and $failed, keys typed into
# a window found by its exact title, the program's end awaited, a byte of a file read, a condition awaited.

passed=0 failed=0
check() {  # check NAME COMMAND...
  if "${@:2}"; then passed=$((passed + 1)); echo "ok: $1"; else failed=$((failed + 1)); echo "FAILED: $1"; fi
}
# Focuses a window by its exact title (there is no window manager to do it) and types into it.
keys_to() {  # keys_to TITLE KEY...
  local wid
  wid=$(timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" | head -1)
  [ -n "$wid" ] || { echo "no window named $1" >&2; return 1; }
  xdotool windowfocus --sync "$wid"
  xdotool key --clearmodifiers "${@:2}"
}
# Sets $code to the program's exit code, or 124 when it does not end within 20 seconds (it is then killed).
# Not in a $(...) subshell: only this shell can wait for its own child.
# shellcheck disable=SC2034  # $code is read by the scripts that source this file
await_exit() {
  for _ in $(seq 200); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$1" 2>/dev/null; then kill "$1"; wait "$1" 2>/dev/null || true; code=124; return; fi
  code=0; wait "$1" || code=$?
}
byte_at() { od -An -tx1 -j "$2" -N1 "$1" | tr -d ' '; }
# Runs COMMAND every tenth of a second until it succeeds, for at most five seconds: what a key starts is awaited
# by what it makes, never by a fixed wait.
soon() {  # soon COMMAND...
  for _ in $(seq 50); do "$@" && return 0; sleep 0.1; done
  "$@"
}
# True when no window with this exact title is shown.
no_window() { test -z "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true)"; }
