# shellcheck shell=bash
# What the scripts in scripts/ share, sourced by them: checks counted, an X display of the script's own, Wine.

# Counts each check in $passed or $failed and says it; the script ends with the counts.
passed=0 failed=0
check() {  # check NAME COMMAND...
  if "${@:2}"; then passed=$((passed + 1)); echo "ok: $1"; else failed=$((failed + 1)); echo "FAILED: $1"; fi
}

# True in a script that runs on the X server it made with again_on_own_display.
on_own_display() { [ -n "${MIZU_OWN_DISPLAY:-}" ] && [ "${DISPLAY:-}" = "$MIZU_OWN_DISPLAY" ]; }
# Runs the script again, whole, on an X server of its own without a screen (Xvfb), which ends with it. What the
# second run needs of the first goes in exported variables; `on_own_display` tells the two apart.
again_on_own_display() {  # again_on_own_display WIDTHxHEIGHTxDEPTH SCRIPT ARG...
  local screen=$1
  shift
  # shellcheck disable=SC2016  # expanded by the shell that xvfb-run starts, on its display
  exec xvfb-run -a -s "-screen 0 $screen -nolisten tcp" bash -c 'MIZU_OWN_DISPLAY=$DISPLAY exec "$@"' _ "$@"
}

# Sets $wine and $wineserver: Debian's 64-bit Wine, or the first on the PATH.
find_wine() {
  wine=/usr/lib/wine/wine64
  [ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
  wineserver=$(dirname "$wine")/wineserver
  [ -x "$wineserver" ] || wineserver=$(command -v wineserver)
}
# A fresh Windows of this run's own in PREFIX: no Mono or Gecko asked for, no debug chatter; made without a
# display, as nothing is shown while it is made. Sets and exports WINEPREFIX.
new_wine_prefix() {  # new_wine_prefix PREFIX
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  (
    unset DISPLAY WAYLAND_DISPLAY
    timeout 300 "$wine" wineboot --init >/dev/null 2>&1
    timeout 300 "$wineserver" -w
  )
}
# The offsets of DK4_save.dat that the scripts write and check and the names of the files the program makes
# beside it, as the build wrote them from the code into BUILD/values-for-scripts.bash: $SAVE_YEAR,
# $SAVE_RECORD_AREA, the arrays $SAVE_CAR_BYTES and $SAVE_SUPER_SS, ..., $BACKUP_SUFFIX and $TEMPORARY_PREFIX.
read_build_values() {  # read_build_values BUILD
  [ -f "$1/values-for-scripts.bash" ] || { echo "$1/values-for-scripts.bash is missing: configure $1 first" >&2; return 1; }
  # shellcheck source=/dev/null  # written by the build
  . "$1/values-for-scripts.bash"
  if [ -z "${BACKUP_SUFFIX:-}" ] || [ -z "${TEMPORARY_PREFIX:-}" ]; then
    echo "$1/values-for-scripts.bash is an older build's: configure $1 again" >&2
    return 1
  fi
}
# A Linux path as a Windows program under Wine names it: on drive Z:, with backslashes.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# The first line of a text the program shows, as app/texts.h states it.
program_text() {  # program_text CONSTANT
  grep -A1 "inline const QString $1 =" app/texts.h | grep -o 'QStringLiteral("[^"\\]*' | head -1 | cut -d'"' -f2
}
# True when the 困ったとき section of a players' readme (its text on standard input) quotes the program's own
# words for what players meet first: the first start's missing file, restore's second question, and the game
# writing over a modify.
readme_tells_first_troubles() {
  local section constant said
  section=$(sed -n '/^■ 困ったとき/,/^■ /p')
  for constant in kFileMissing kRestoreDeleteQuestion kGameWroteOver; do
    said=$(program_text "$constant")
    if [ -z "$said" ] || ! grep -qF "「$said」" <<<"$section"; then
      echo "the readme's 困ったとき does not tell of 「$said」 ($constant)" >&2
      return 1
    fi
  done
}
