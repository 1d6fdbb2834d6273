#!/usr/bin/env bash
# LISTEN in Ardour, by hand (not in CI: Ardour is a large install).
#
#   tools/ardour/listen_in_ardour.sh MIX [SCENARIO...]
#
# Builds a fresh Ardour session at 48 kHz on the Dummy backend with MIX on a
# track and the plug-in from build/ on the master bus, then plays each scenario
# in real time with the headless ardour7-lua and prints, interleaved, what the
# script did ([ardour]) and what the plug-in logged ([lt]): every host block's
# play head (collapsed where it just plays on), the capture, LISTEN's stop and
# its sentence, the measurement, the solve and the verification.
#
# Scenarios (default: zero locate):
#   zero    LISTEN armed at the start with the transport stopped, 30 s rolled, stopped
#   middle  armed stopped at 1:00, 8 s rolled, stopped
#   locate  rolling from the start, armed at 0:03, a locate to the start 10 s later
#   loop    armed at 0:20, the loop 0:20-0:30 played round twice
#   hand    armed at the start, rolled, LISTEN pressed again after 3 s (dropped)
#   countin armed at 0:10, recording on a second track with Ardour's count-in
#           while the mix plays, 8 s
#   early   armed at the start, a locate 0.3 s after rolling (too short to measure)
#   short   rolling from the start, armed at 0:08, a locate to 0:40 4 s later (too
#           short to measure: nothing changes; after a scenario that masters, the
#           guide printed before and after is compared but for its status line)
#   reopen  the guide printed, the session saved, closed and opened again, the
#           guide printed again and compared but for its status line (after a
#           scenario that masters, e.g. zero); the scenarios after it talk to
#           the reopened session's instance (each instance numbers its log
#           lines, and the script presses the keys of the live one only)
#   exportfile    the mix opened in the plug-in as a file (as a user drops the
#           exported premaster on it: the same samples as the track's), its
#           master verified and written out (the plug-in's "master" key), then
#           the session exported as Ardour exports it (the master bus over the
#           session's range, faster than real time, the region's fades at
#           Ardour's default) and, once Ardour has ended, the export compared
#           with the verified master by build/lt_masterdiff: where the master
#           lies in the export, the worst sample and the worst second's margin
#           outside the first and last second
#   exportlisten  the whole song heard with LISTEN from the start, verified,
#           then written out, exported and compared in the same way
#
# Needs: apt-get install ardour ffmpeg, and build/lt_masterdiff for the export
# scenarios. Environment: LT_VST3 (the bundle, default
# build/Lumentrace_artefacts/Release/VST3/Lumentrace.vst3), LT_ARDOUR_DIR
# (work folder, default /tmp/lumentrace-ardour; its home/ is Ardour's HOME, so
# your own Ardour settings are left alone; exports and verified masters go to
# its export/), LT_ARDOUR_FADES=off (the region without its fades, to tell
# what the fades change from what the export itself does), LT_ARDOUR_DECLICK=off
# (no declick where Ardour's transport starts and stops: a short fade LISTEN
# hears in real time and an export does not).
set -euo pipefail
cd "$(dirname "$0")/../.."
# No mix: the usage, which is this header (every comment line after the first line).
[ $# -ge 1 ] || { awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 2; }
mix=$1; shift
scenarios=("$@")
[ ${#scenarios[@]} -gt 0 ] || scenarios=(zero locate)
command -v ardour7-lua >/dev/null || { echo "needs Ardour 7: apt-get install ardour" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "needs ffmpeg: apt-get install ffmpeg" >&2; exit 1; }
bundle=${LT_VST3:-build/Lumentrace_artefacts/Release/VST3/Lumentrace.vst3}
[ -d "$bundle" ] || { echo "no plug-in at $bundle: build it first" >&2; exit 1; }
work=${LT_ARDOUR_DIR:-/tmp/lumentrace-ardour}

rm -rf "$work/session" "$work/vst3" "$work/home/.cache/ardour7/vst" "$work/home/.config/ardour7/plugin_metadata"
mkdir -p "$work/home" "$work/vst3"
cp -r "$bundle" "$work/vst3/"
# Ardour takes a cache file that is not newer than the plug-in (to the second) as stale.
find "$work/vst3" -exec touch -d "@$(($(date +%s) - 5))" {} +
export HOME=$work/home VST3_PATH=$work/vst3
# The headless interpreter only reads Ardour's plug-in cache: fill it.
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q -f "$work/vst3/Lumentrace.vst3"

# The mix as two mono files at the session's rate (a mono mix on both),
# resampled in the filter before the split so that both files are at 48 kHz
# (an output option such as -ar holds for the first output file only: the
# right channel kept the mix's own rate, and Ardour played it too fast).
ffmpeg -nostdin -v error -y -i "$mix" \
  -filter_complex "aresample=48000,aformat=channel_layouts=stereo,channelsplit=channel_layout=stereo[l][r]" \
  -map "[l]" -c:a pcm_f32le "$work/mixL.wav" -map "[r]" -c:a pcm_f32le "$work/mixR.wav"
for f in "$work/mixL.wav" "$work/mixR.wav"; do
  [ "$(ffprobe -v error -show_entries stream=sample_rate -of csv=p=0 "$f")" = 48000 ] \
    || { echo "$f is not at 48 kHz" >&2; exit 1; }
done
seconds=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/mixL.wav")
# The premaster a user would drop on the plug-in: the track's two files joined, sample for sample.
ffmpeg -nostdin -v error -y -i "$work/mixL.wav" -i "$work/mixR.wav" \
  -filter_complex "[0:a][1:a]join=inputs=2:channel_layout=stereo[s]" -map "[s]" -c:a pcm_f32le "$work/premaster.wav"
# The export's format and preset (32-bit float WAV at the session's rate, as it plays) where Ardour looks for them.
rm -rf "$work/export"
mkdir -p "$work/home/.config/ardour7/export" "$work/export"
cp tools/ardour/check.format "$work/home/.config/ardour7/export/Lumentrace check.format"
cp tools/ardour/check.preset "$work/home/.config/ardour7/export/Lumentrace check.preset"

log=$work/plugin.log
: >"$log"
rm -f "$work/keys"
tail -n +1 -f "$log" &
tailer=$!
trap 'kill $tailer 2>/dev/null || true' EXIT
echo "[ardour] $(ardour7-lua -V 2>/dev/null | head -n 1), mix $mix (${seconds%.*} s), load $(cut -d' ' -f1-3 /proc/loadavg)"
set +e # Ardour's status, read below
LT_HOST_LOG=$log LT_HOST_KEYS=$work/keys LT_ARDOUR_PREMASTER=$work/premaster.wav LT_ARDOUR_EXPORT=$work/export LT_ARDOUR_FADES=${LT_ARDOUR_FADES:-on} \
  ardour7-lua tools/ardour/listen_session.lua "$work/session" "$work/mixL.wav" "$work/mixR.wav" "$seconds" "$log" \
  "$work/keys" "${scenarios[@]}" 2>&1 | grep --line-buffered -E '^\[ardour\]|rror|FATAL'
status=${PIPESTATUS[0]}
set -e
sleep 1
[ "$status" = 0 ] || echo "[ardour] Ardour ended with status $status"
# Each export against its verified master (written by the plug-in's "master" key),
# compared here so that the figures stand even when Ardour crashed after writing an export.
for at in "$work"/export/*.at; do
  [ -e "$at" ] || continue
  name=$(basename "$at" .at)
  if [ ! -s "$work/export/$name.wav" ]; then
    echo "[ardour] $name: no export to compare"
    continue
  fi
  echo "[ardour] $name: the export against the verified master"
  build/lt_masterdiff "$work/export/$name.wav" "$work/export/verified-$name.wav" --at "$(head -n 1 "$at")" 2>&1 \
    | sed 's/^/[ardour]   /' || true
done
echo "[ardour] done, load $(cut -d' ' -f1-3 /proc/loadavg)"
