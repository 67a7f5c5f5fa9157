# shellcheck shell=bash
# shellcheck disable=SC2154  # $work, $caption and $ini are the caller's
# The program beside the game, end to end: sourced by scripts/e2e and scripts/e2e-windows after
# lib/common.bash and lib/drive.bash and read_build_values, with $work (holding before.dat, the sample save), $caption and $ini set and
# two functions of the caller's: start_program (starts the program, sets $pid) and settings_path PATH (the path
# as the settings file names it).
#
# A background loop stands for the game: it saves its own choices and a new desert time (its n-th save holds
# 01'15"(8+n)), in place on odd saves and as a new file renamed over the old one on even ones, each time the test
# asks for saves, half a second apart. Where the system hands the window the folder's change notifications late
# (Wine, through its own server), every wait polls up to a deadline.
beside="$work/beside"; mkdir "$beside"
gsave="$beside/DK4_save.dat"
cp "$work/before.dat" "$gsave"
echo 0 >"$beside/ask"
game() {
  local n=0 tmp="$beside/DK4_save.tmp"
  while [ ! -e "$beside/stop" ]; do
    if [ "$n" -lt "$(cat "$beside/ask")" ]; then
      n=$((n + 1))
      cp "$work/before.dat" "$tmp"
      printf %b "\\x$(printf %02x "$n")" | dd of="$tmp" bs=1 seek="$SAVE_RECORD_AREA" conv=notrunc status=none
      if [ $((n % 2)) = 1 ]; then cat "$tmp" >"$gsave" && rm "$tmp"; else mv "$tmp" "$gsave"; fi
      echo "$n" >"$beside/saved.new" && mv "$beside/saved.new" "$beside/saved"
      sleep 0.5   # the game's own pace, which the window must follow
    fi
    sleep 0.05
  done
}
game_saves() {  # game_saves K: asks the game for K more saves and waits until they are on the disk; sets $n
  local want=$(( $(cat "$beside/ask") + $1 ))
  # Put in place whole: the game's loop must never read the file half-written.
  echo "$want" >"$beside/ask.new" && mv "$beside/ask.new" "$beside/ask"
  for _ in $(seq $((20 * $1 + 100))); do
    [ "$(cat "$beside/saved" 2>/dev/null)" = "$want" ] && { n=$want; return 0; }
    sleep 0.05
  done
  echo "the game did not save" >&2; return 1
}
desert_best() {  # the milliseconds of the desert best the window shows, through its copy button (focused)
  keys_to "$caption" space
  clipboard | tr -d '\r' | head -1 | sed -n "s/^砂    01'15\"\([0-9]*\)$/\1/p"
}
shows_best() {  # shows_best MILLISECONDS: waits until the window shows this desert best
  local seen=
  for _ in $(seq 40); do seen=$(desert_best); [ "$seen" = "$1" ] && return 0; sleep 0.25; done
  echo "the window shows ${seen:-nothing}, not $1" >&2; return 1
}
shows_save() { shows_best "$(printf %03d $((8 + $1)))"; }  # shows_save N: the game's N-th save
no_box() { no_window 'みずたまぐるま'; }
box_comes() {  # waits until a message box is there
  for _ in $(seq 150); do no_box || return 0; sleep 0.1; done
  return 1
}
printf '[Window]\r\nX=40\r\nY=30\r\n[DK4_save.dat]\r\nDAT=%s\r\n' "$(settings_path "$gsave")" >"$ini"
start_program
game & gamepid=$!
keys_to "$caption" Tab   # from the tabs to the copy button
check "beside the game: the window shows the save it loaded" shows_best 123
game_saves 1
check "a save the game writes in place is shown" shows_save "$n"
game_saves 1
check "a save the game writes as a new file renamed over the old one is shown" shows_save "$n"
game_saves 1
check "a save written in place into that new file is shown" shows_save "$n"
game_saves 6
check "six saves half a second apart: the window shows the last" shows_save "$n"
check "no box for the game's saves" no_box

# A modify between two saves: written, then the game's next save writes its own choices over it, which is
# said once; the window shows the game's save.
keys_to "$caption" ctrl+s
answer '確認' Return
answer 'みずたまぐるま' Return   # 改造完了です
check "the modify is written between two saves" test "$(byte_at "$gsave" "${SAVE_SUPER_SS[0]}")$(byte_at "$gsave" "${SAVE_SUPER_SS[1]}")" = ffff
game_saves 1
check "the game's save over the modify is said" box_comes
check "the game's save is on the disk, not the modify" test "$(byte_at "$gsave" "${SAVE_SUPER_SS[0]}")$(byte_at "$gsave" "${SAVE_SUPER_SS[1]}")" = 0101
answer 'みずたまぐるま' Return   # ゲームがセーブデータを上書きしたみたい
check "after it the window shows the game's save" shows_save "$n"
game_saves 3
check "said once: the next saves are shown without a box" shows_save "$n"
check "said once: no box after it" no_box
touch "$beside/stop"
wait "$gamepid" 2>/dev/null || true
keys_to "$caption" ctrl+x
await_exit "$pid"
check "the program beside the game ends normally" test "$code" = 0
