#!/usr/bin/env bash
# The real program where no display can be had: it says so in Japanese and English and exits with 1, never
# aborting, and writes nothing; --help and --version answer without any display.
# Usage: start_without_display.sh PROGRAM VERSION
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$1" "$work/mizutamaguruma"
program="$work/mizutamaguruma"
version=$2
mkdir -m 700 "$work/runtime"
failed=0
check() {  # check NAME COMMAND...
  if "${@:2}"; then echo "ok: $1"; else failed=$((failed + 1)); echo "FAILED: $1"; fi
}
# No display of any kind.
run() {  # run PLATFORM ARGS...: sets $code, $out, $err
  local platform=$1; shift
  if [ -n "$platform" ]; then set -- env QT_QPA_PLATFORM="$platform" "$program" "$@"; else set -- env -u QT_QPA_PLATFORM "$program" "$@"; fi
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$work/runtime" timeout 30 "$@" 2>"$work/err")
  code=$?
  err=$(cat "$work/err")
}
japanese='画面を表示できないため起動できません'
english='cannot start: no usable display'
# wayland: a Wayland-only session with Qt's Wayland plugin but no compositor to talk to; a platform whose
# plugin is not installed stands for such a session without the plugin; none named: Qt's default, X11.
for platform in wayland no-such-platform ""; do
  run "$platform"
  name=${platform:-default}
  check "$name: exit code 1, not an abort (was $code)" test "$code" = 1
  check "$name: says so in Japanese" grep -qF "$japanese" <<<"$err"
  check "$name: says so in English" grep -qF "$english" <<<"$err"
  check "$name: nothing on standard output" test -z "$out"
done
check "no settings written" test ! -e "$work/mizutamaguruma.ini"
# The Wayland package is named only where Qt has no Wayland plugin: here Qt has one (scripts/setup installs it),
# and then, pointed at an empty plugin folder by a qt.conf beside the program, none.
# shellcheck disable=SC2016  # expanded by the inner shell
check "with the Wayland plugin installed: no package named" bash -c '! grep -qF qt6-wayland <<<"$0"' "$err"
mkdir "$work/no-plugins"
printf '[Paths]\nPlugins=%s\n' "$work/no-plugins" >"$work/qt.conf"
run ""
check "without any plugin: exit code 1 (was $code)" test "$code" = 1
check "without the Wayland plugin: the package is named" grep -qF qt6-wayland <<<"$err"
rm "$work/qt.conf"

run "" --version
check "--version without a display" test "$code:$out" = "0:みずたまぐるま (mizutamaguruma) $version"
run "" --help
# shellcheck disable=SC2016  # expanded by the inner shell
check "--help without a display, in Japanese" bash -c '[ "$0" = 0 ] && grep -q "^使い方: " <<<"$1" && grep -q -- "--version" <<<"$1"' "$code" "$out"
run "" --no-such-option
# shellcheck disable=SC2016  # expanded by the inner shell
check "a wrong option: exit code 2 and a hint (was $code)" bash -c '[ "$0" = 2 ] && grep -qF -- "--help" <<<"$1"' "$code" "$err"
[ "$failed" -eq 0 ]
