#!/usr/bin/env bash
# The recorder end to end, with real components: a local stream served on
# 127.0.0.1, the recorder answering its four questions from a pipe, Debian's
# ffmpeg recording and our taskkill stopping it.
# Usage: recorder.sh <folder holding fitagrav and taskkill> [-anterior]
# (the suffix runs the earlier build, fitagrav-anterior and rotela-anterior)
set -uo pipefail
bin=$(cd "${1:?usage: recorder.sh <build folder> [-anterior]}" && pwd)
suffix=${2:-}
work=$(mktemp -d /tmp/fitagrav-e2e.XXXXXX)
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The built-in voice must open for the recorder to start: an empty one
# (no units, rules or aliases) at the default folders of drive c:.
mkdir -p "$work/c/lumio/som/letras" "$work/c/lumio/som/difones"
for f in DIFONES2.IND DIFONES2.DIF regras.rgr portug.exc; do : > "$work/c/lumio/som/difones/$f"; done

# The stream server's encoder runs under another name, so the recorder's
# "taskkill /im ffmpeg.exe" leaves it alone.  The server takes a port the
# system gives it and tells it once it listens, with a port that refuses.
cp "$(command -v ffmpeg)" "$work/tone-server"
python3 "$(dirname "$0")/../helpers/tone_server.py" "$work/tone-server" > "$work/ports" 2> "$work/server.log" &
server=$!
trap 'kill $server 2>/dev/null; rm -rf "$work"' EXIT

wait_for_line() {  # <file> <text>: up to 30 s
  local i
  for i in $(seq 300); do grep -qF "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}

wait_for_line "$work/ports" " " || { echo "FAIL: the stream server did not start: $(cat "$work/server.log")"; exit 1; }
read -r port refused < <(head -n1 "$work/ports")

clock_in() { date -d "@$(( $(date +%s) + $1 ))" +%H:%M:%S; }

duration_of() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1" 2>/dev/null; }

# run <case folder> <start offset> <end offset> <output answer> [link]
# The questions take a few seconds to say (their punctuation pauses last
# even without sound), so the times asked lie that far ahead.  No sound is
# played: what is said shows in the speech log.
run_recorder() {
  local dir=$1 start end
  mkdir -p "$dir"
  start=$(clock_in "$2"); end=$(clock_in "$3")
  printf '%s\n%s\n%s\n%s\n' "$start" "$end" "${5:-http://127.0.0.1:$port/tom.mp3}" "$4" > "$dir/answers"
  (cd "$dir" && OUVINO_CONSOLE=headless OUVINO_AUDIO=none OUVINO_SPEECH_LOG="$dir/speech.log" OUVINO_DRIVE_C="$work/c" \
     XDG_CONFIG_HOME="$work/config" timeout 60 "$bin/fitagrav$suffix" < answers > screen 2> stderr)
  echo $?
}

no_recorder_ffmpeg_left() {
  local pid
  for pid in $(pgrep -x ffmpeg); do
    grep -qa "127.0.0.1:$port" "/proc/$pid/cmdline" 2>/dev/null && fail "an ffmpeg of the test is still running ($pid)"
  done
}

# 1. A plain name lands in records/, which the recorder creates.
status=$(run_recorder "$work/um" 8 13 teste.mp3)
[ "$status" = 0 ] || fail "exit status $status: $(cat "$work/um/stderr")"
for line in "speak Gravador automático de streaming versão0" \
            "speak Informe hora de início (hh:mm:ss):" "speak Informe a hora de término (hh:mm:ss):" \
            "speak Qual o link da fonte" "speak Qual o nome do arquivo de saída" \
            "speak Aguardando início" "speak Programado para as " "speak Iniciando gravação" \
            "speak Enserrando gravação" "speak Operacção terminada."; do
  grep -qF "$line" "$work/um/speech.log" || fail "speech log lacks: $line"
done
d=$(duration_of "$work/um/records/teste.mp3")
echo "recorded duration: ${d:-none} s (asked 5 s)"
awk -v d="${d:-0}" 'BEGIN { exit !(d >= 3.8 && d <= 6.2) }' || fail "duration ${d:-none} is not 5 s ± 1.2 s"
no_recorder_ffmpeg_left

# 2. Full paths on drive c: and on z: are used as given.
mkdir -p "$work/c/gravacoes" "$work/zona"
status=$(run_recorder "$work/dois" 7 9 'c:\gravacoes\meu.mp3')
[ "$status" = 0 ] || fail "c: case exit status $status"
[ -s "$work/c/gravacoes/meu.mp3" ] || fail "c:\\gravacoes\\meu.mp3 was not written"
status=$(run_recorder "$work/tres" 7 9 "z:${work//\//\\}\\zona\\outro.mp3")
[ "$status" = 0 ] || fail "z: case exit status $status"
[ -s "$work/zona/outro.mp3" ] || fail "z: path was not written"
no_recorder_ffmpeg_left

# 3. In the console window (when a display is there): the answers typed on
# its keyboard through the line editor, one of them corrected on the way.
type_answer() {  # <window> <question> <keys...>
  local window=$1 question=$2; shift 2
  wait_for_line "$work/quatro/speech.log" "speak $question" || { fail "window: never asked \"$question\""; return; }
  xdotool windowfocus --sync "$window" type --delay 40 "$1"; shift
  [ $# -gt 0 ] && xdotool key --delay 40 "$@"
  xdotool key Return
}

if [ -n "${DISPLAY:-}" ] && command -v xdotool > /dev/null; then
  mkdir -p "$work/quatro"
  start=$(clock_in 12); end=$(clock_in 15)
  (cd "$work/quatro" && OUVINO_CONSOLE=window OUVINO_AUDIO=none OUVINO_SPEECH_LOG="$work/quatro/speech.log" \
     OUVINO_DRIVE_C="$work/c" XDG_CONFIG_HOME="$work/config" timeout 60 "$bin/fitagrav$suffix" > screen 2> stderr; echo $? > status) &
  recorder=$!
  window=$(xdotool search --sync --name 'fitagrav$' | head -n1)
  type_answer "$window" "Informe hora de início" "$start"
  type_answer "$window" "Informe a hora de término" "${end}9" BackSpace
  type_answer "$window" "Qual o link da fonte" "http://127.0.0.1:$port/tom.mp3"
  type_answer "$window" "Qual o nome do arquivo de saída" "janela.mp3"
  wait $recorder  # not the stream server, which runs on
  [ "$(cat "$work/quatro/status")" = 0 ] || fail "window case exit status $(cat "$work/quatro/status")"
  grep -qF "char 9" "$work/quatro/speech.log" || fail "window: the typed characters were not spoken"
  grep -qF "play _DEL" "$work/quatro/speech.log" || fail "window: Backspace was not heard"
  [ -s "$work/quatro/records/janela.mp3" ] || fail "window: records\\janela.mp3 was not written"
  no_recorder_ffmpeg_left
else
  echo "window case skipped: no display"
fi

# 4. A dead link: ffmpeg fails at once, the recorder says so while it waits
# for the end time (trying the link again after a pause), and ends with
# status 3 instead of reporting success.
status=$(run_recorder "$work/cinco" 7 9 morto.mp3 "http://127.0.0.1:$refused/nada.mp3")
[ "$status" = 3 ] || fail "dead link: exit status $status, not 3"
told=$(grep -nF "speak Programa ffmpeg terminou com erro 1." "$work/cinco/speech.log" | head -n1 | cut -d: -f1)
started=$(grep -nF "speak Iniciando gravação" "$work/cinco/speech.log" | cut -d: -f1)
ending=$(grep -nF "speak Enserrando gravação" "$work/cinco/speech.log" | cut -d: -f1)
[ -n "$told" ] && [ -n "$started" ] && [ -n "$ending" ] && [ "$started" -lt "$told" ] && [ "$told" -lt "$ending" ] ||
  fail "dead link: the failure was not told between the start and the end of the recording"

# 5. The window closed (Alt+F4) during a recording: ffmpeg is asked to stop
# and finishes its file; nothing of it is left running.
if [ -n "${DISPLAY:-}" ] && command -v xdotool > /dev/null; then
  mkdir -p "$work/seis"
  printf 'titulo "fecha-%s"\r\nexecuta "ffmpeg -i http://127.0.0.1:%s/tom.mp3 fechada.mp3" &&\r\nespera 60\r\n' \
    "$$" "$port" > "$work/seis/fecha.cmd"
  sent=$(grep -c '^3 s sent' "$work/ports")
  (cd "$work/seis" && OUVINO_CONSOLE=window OUVINO_AUDIO=none OUVINO_DRIVE_C="$work/c" XDG_CONFIG_HOME="$work/config" \
     timeout 60 "$bin/rotela$suffix" fecha.cmd > screen 2> stderr; echo $? > status) &
  recorder=$!
  window=$(xdotool search --sync --name "^fecha-$$\$" | head -n1)
  # Closed once the stream server has sent ffmpeg three seconds (ffmpeg
  # keeps what it records in memory for a while before writing it).
  for _ in $(seq 300); do
    [ "$(grep -c '^3 s sent' "$work/ports")" -gt "$sent" ] && break
    sleep 0.1
  done
  xdotool windowfocus --sync "$window" key alt+F4
  wait $recorder
  [ "$(cat "$work/seis/status")" = 2 ] || fail "window closed: exit status $(cat "$work/seis/status")"
  d=$(duration_of "$work/seis/fechada.mp3")
  echo "recorded until the window closed: ${d:-none} s"
  awk -v d="${d:-0}" 'BEGIN { exit !(d >= 1.5) }' || fail "window closed: the recording was not finished (${d:-none} s)"
  no_recorder_ffmpeg_left
else
  echo "window close case skipped: no display"
fi

if [ $failures -eq 0 ]; then echo "1 passed, 0 failed"; exit 0; fi
echo "0 passed, 1 failed"; exit 1
