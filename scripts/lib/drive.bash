# shellcheck shell=bash
# The steps that drive the real program on an X display, shared by the end-to-end scripts (scripts/e2e,
# scripts/e2e-windows, scripts/linux-portable-test and lib/dark-theme-check), which source this file after
# lib/common.bash: windows found by their exact title, keys typed into them, message boxes answered, the
# program's end awaited, a byte of a file read, a condition awaited. Every wait polls up to a deadline.

# Seconds to let a focused window settle before keys go to it: Wine takes a moment to make a window active, and a
# key sent before that is lost. None where X programs take focus at once.
settle=${settle:-0}
# Seconds a program is given to end before await_exit kills it, and a window to appear.
exit_within=${exit_within:-20}
appear_within=${appear_within:-20}

# The first visible window of this exact title, waited for up to SECONDS ($appear_within). Asked again and again
# rather than with xdotool's --sync: a window taken away while a search looks at it (Wine's dialogs make and drop
# several) ends that search with an X error, and the next one goes on.
window_named() {  # window_named TITLE [SECONDS]
  local wid
  for _ in $(seq $((${2:-$appear_within} * 10))); do
    wid=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
    [ -n "$wid" ] && { echo "$wid"; return 0; }
    sleep 0.1
  done
  return 1
}
# True when no window with this exact title is shown.
no_window() { test -z "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true)"; }

# Focuses a window by its exact title (there is no window manager to do it) and types into it.
keys_to() {  # keys_to TITLE KEY...
  local wid
  wid=$(window_named "$1") || { echo "no window named $1" >&2; return 1; }
  xdotool windowfocus --sync "$wid"
  sleep "$settle"
  xdotool key --clearmodifiers "${@:2}"
}
# Answers a message box with a key, again until that box is gone: a key that comes before the box is active is
# lost.
answer() {  # answer TITLE KEY
  local wid
  wid=$(window_named "$1") || { echo "no window named $1" >&2; return 1; }
  for _ in 1 2 3 4 5; do
    xdotool windowfocus --sync "$wid" 2>/dev/null || true
    sleep "$settle"
    xdotool key --clearmodifiers "$2"
    for _ in $(seq 20); do
      xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | grep -qx "$wid" || return 0
      sleep 0.1
    done
  done
  echo "the box $1 stays" >&2
  return 1
}

# Sets $code to the program's exit code, or 124 when it does not end within SECONDS ($exit_within; it is then
# killed).
# Not in a $(...) subshell: only this shell can wait for its own child.
# shellcheck disable=SC2034  # $code is read by the scripts that source this file
await_exit() {  # await_exit PID [SECONDS]
  for _ in $(seq $((${2:-$exit_within} * 10))); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$1" 2>/dev/null; then kill "$1"; wait "$1" 2>/dev/null || true; code=124; return; fi
  code=0; wait "$1" || code=$?
}
byte_at() { od -An -tx1 -j "$2" -N1 "$1" | tr -d ' '; }
# Runs COMMAND every tenth of a second until it succeeds, for at most SOON seconds (5): what a key starts is
# awaited by what it makes, never by a fixed wait.
soon() {  # soon COMMAND...
  for _ in $(seq $((${SOON:-5} * 10))); do "$@" && return 0; sleep 0.1; done
  "$@"
}
# The clipboard's text as X programs get it, without the zero bytes Wine's clipboard may end it with.
clipboard() { timeout 5 xclip -o -selection clipboard 2>/dev/null | tr -d '\0' || true; }
# True when the clipboard holds TEXT; $copied keeps what it held, to be said when it was not that.
# shellcheck disable=SC2034  # $copied is read by the scripts that source this file
clipboard_is() { copied=$(clipboard); test "$copied" = "$1"; }
