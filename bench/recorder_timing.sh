#!/usr/bin/env bash
# Recorder timing: how late the recording starts and stops against the
# times asked.  A stand-in ffmpeg notes when it was started and when it was
# told to stop; the recorder runs 20 times with its wait crossing a minute
# boundary and once across midnight, under libfaketime so that no run has
# to wait for the real clock.  It does so twice: with no sound
# (OUVINO_AUDIO=none: nothing is spoken, nothing waits for speech), and with
# speech on, every question, typed character and message played in real
# time into the capture sink as a user hears it (the speech runs, a minute
# each, go SPEECH_JOBS at a time).  Prints p50, p95 and max of both errors
# for each.
# Then the recorder's waiting loop (espera 1 / seja h hora) over two hours
# of a clock running 10 times as fast, with both cores kept busy, counting
# the seconds it skipped or read twice; beside it, in the same run, the same
# loop with plain one-second pauses (espera ms 1000), the way whole seconds
# were paused before they kept in step with the clock.
# Usage: bench/recorder_timing.sh <build folder>   (RUNS=n for fewer runs,
# SPEECH_JOBS=n speech runs at a time (4), SPEECH_LEAD=s seconds from the
# program's start to the time asked with speech on (75: the questions and
# the echo of the answers take about 57 s to be said), LOOP_SECONDS=n for a
# shorter loop; 0 leaves out what it counts; KEEP=1 keeps the runs' folders)
set -uo pipefail
bin=$(cd "${1:?usage: recorder_timing.sh <build folder>}" && pwd)
standin_dir="$bin/bench/standin"
faketime_lib=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
[ -x "$standin_dir/ffmpeg" ] || { echo "build the standin_ffmpeg target first"; exit 1; }
[ -f "$faketime_lib" ] || { echo "libfaketime is missing (scripts/deps installs it)"; exit 1; }
work=$(mktemp -d)
if [ -n "${KEEP:-}" ]; then echo "runs kept in $work"; else trap 'rm -rf "$work"' EXIT; fi
loop_seconds=${LOOP_SECONDS:-7200}

# one_run <fake date of the boundary, "YYYY-MM-DD HH:MM:SS"> <label> <sound: none or capture>
# prints "<start error> <stop error>" in seconds, or "missed".
one_run() {
  local boundary asked_start asked_end offset lead audio dir=$work/$2
  boundary=$(date -d "$1" +%s)
  # The fake clock starts that many seconds before the boundary: without
  # sound the questions and the typed answers go by in about 2 s; spoken,
  # they take about 57 s.
  lead=6 audio=none
  if [ "$3" = capture ]; then lead=$speech_lead audio="capture:$dir/som.raw"; fi
  offset=$(( boundary - lead - $(date +%s) ))
  asked_start=$((boundary - 1)); asked_end=$((boundary + 1))
  mkdir -p "$dir/records"
  printf '%s\n%s\n%s\n%s\n' "$(date -d "@$asked_start" +%H:%M:%S)" "$(date -d "@$asked_end" +%H:%M:%S)" \
    "http://127.0.0.1:9/nada" "marcas.txt" > "$dir/answers"
  (cd "$dir" && LD_PRELOAD=$faketime_lib FAKETIME="$(printf %+d $offset)" \
     PATH="$standin_dir:$PATH" OUVINO_CONSOLE=headless OUVINO_AUDIO="$audio" OUVINO_SPEECH_LOG="$dir/speech.log" \
     timeout $((lead + 24)) "$bin/fitagrav" < answers > /dev/null 2>&1) &
  local pid=$! waited=0
  until grep -q '^stop' "$dir/records/marcas.txt" 2>/dev/null || [ $waited -ge $(( (lead + 10) * 10 )) ]; do
    sleep 0.1; waited=$((waited + 1))
  done
  kill $pid 2>/dev/null; wait $pid 2>/dev/null
  local started stopped
  started=$(awk '/^start/ {print $2}' "$dir/records/marcas.txt" 2>/dev/null)
  stopped=$(awk '/^stop/ {print $2}' "$dir/records/marcas.txt" 2>/dev/null)
  if [ -z "$started" ] || [ -z "$stopped" ]; then echo "missed"; return; fi
  echo "$(echo "$started - $asked_start" | bc -l) $(echo "$stopped - $asked_end" | bc -l)"
}

percentiles() {  # stdin: numbers -> "p50 p95 max"
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) { print "- - -"; exit }
    i50 = int(0.5 * NR + 0.5); i95 = int(0.95 * NR + 0.5); if (i50 < 1) i50 = 1; if (i95 < 1) i95 = 1
    printf "%.3f %.3f %.3f\n", v[i50], v[i95], v[NR] }'
}

# all_runs <sound> <label prefix> <runs at a time>: the 20 minute runs and
# the midnight run, their results in $work/<prefix>.results, one a line.
all_runs() {
  local i label boundaries=()
  for ((i = 1; i <= runs; i++)); do boundaries+=("2026-12-11 10:$(printf %02d $i):00"); done
  boundaries+=("2026-12-12 00:00:00")
  for ((i = 0; i < ${#boundaries[@]}; i++)); do
    label=$2$i
    [ "$(jobs -rp | wc -l)" -ge "$3" ] && wait -n
    one_run "${boundaries[$i]}" "$label" "$1" > "$work/$label.result" &
  done
  wait
  for ((i = 0; i < ${#boundaries[@]}; i++)); do cat "$work/$2$i.result"; done > "$work/$2.results"
}

# report <label prefix> <title>
report() {
  local results=$work/$1.results missed
  missed=$(grep -c missed "$results")
  grep -v missed "$results" > "$work/$1.errors"
  echo "$2: runs $(wc -l < "$results"), missed $missed (midnight run: $(tail -n1 "$results"))"
  printf '  %-10s %8s %8s %8s\n' error p50 p95 max
  printf '  %-10s %8s %8s %8s\n' "start (s)" $(awk '{print $1}' "$work/$1.errors" | percentiles)
  printf '  %-10s %8s %8s %8s\n' "stop (s)" $(awk '{print $2}' "$work/$1.errors" | percentiles)
}

runs=${RUNS:-20}
speech_lead=${SPEECH_LEAD:-75}
all_runs none quiet 1
report quiet "sound off (OUVINO_AUDIO=none)"
all_runs capture spoken "${SPEECH_JOBS:-4}"
report spoken "speech on (capture sink, real time)"

# loop_run <pause line> <label>: the loop over loop_seconds simulated seconds.
loop_run() {
  local dir=$work/loop-$2
  mkdir -p "$dir"
  printf 'abre #1 "segundos.txt" &\r\nseja h hora\r\nescreve #1 h\r\nrepete i %d\r\n%s\r\nseja h hora\r\nescreve #1 h\r\nfim repete\r\nfecha #1\r\ntermina mudo\r\n' \
    "$loop_seconds" "$1" > "$dir/loop.cmd"
  (cd "$dir" && LD_PRELOAD=$faketime_lib FAKETIME="+0 x10" OUVINO_CONSOLE=headless OUVINO_AUDIO=none \
     "$bin/rotela" loop.cmd < /dev/null > /dev/null 2>&1)
}

loop_counts() {  # <label> -> "readings skipped repeated"
  tr -d '\r' < "$work/loop-$1/segundos.txt" | awk -F: '
    { s = $1 * 3600 + $2 * 60 + $3 }
    NR > 1 { d = (s - last + 86400) % 86400; if (d == 0) rep++; else if (d > 1) skip += d - 1 }
    { last = s } END { printf "%d %d %d\n", NR, skip, rep }'
}

if [ "$loop_seconds" -gt 0 ]; then
  busy=()
  for _ in 1 2; do (while :; do :; done) & busy+=($!); done
  loop_run "espera 1" step & step_pid=$!
  loop_run "espera ms 1000" plain & plain_pid=$!
  wait $step_pid $plain_pid
  kill "${busy[@]}" 2>/dev/null; wait "${busy[@]}" 2>/dev/null
  echo "waiting loop, $loop_seconds s of a clock at 10x, both cores busy:"
  printf '%-28s %9s %8s %9s\n' pause readings skipped "read twice"
  printf '%-28s %9s %8s %9s\n' "espera 1 (in step)" $(loop_counts step)
  printf '%-28s %9s %8s %9s\n' "espera ms 1000 (plain)" $(loop_counts plain)
fi
