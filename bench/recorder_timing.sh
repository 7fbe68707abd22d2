#!/usr/bin/env bash
# Recorder timing: how late the recording starts and stops against the
# times asked.  A stand-in ffmpeg notes when it was started and when it was
# told to stop; the recorder runs 20 times with its wait crossing a minute
# boundary and once across midnight, under libfaketime so that no run has
# to wait for the real clock.  Prints p50, p95 and max of both errors.
# Then the recorder's waiting loop (espera 1 / seja h hora) over two hours
# of a clock running 10 times as fast, with both cores kept busy, counting
# the seconds it skipped or read twice; beside it, in the same run, the same
# loop with plain one-second pauses (espera ms 1000), the way whole seconds
# were paused before they kept in step with the clock.
# Usage: bench/recorder_timing.sh <build folder>   (RUNS=n for fewer runs,
# LOOP_SECONDS=n for a shorter loop; 0 leaves it out)
set -uo pipefail
bin=$(cd "${1:?usage: recorder_timing.sh <build folder>}" && pwd)
standin_dir="$bin/bench/standin"
faketime_lib=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
[ -x "$standin_dir/ffmpeg" ] || { echo "build the standin_ffmpeg target first"; exit 1; }
[ -f "$faketime_lib" ] || { echo "libfaketime is missing (scripts/deps installs it)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
runs=${RUNS:-20}
loop_seconds=${LOOP_SECONDS:-7200}

# one_run <fake date of the boundary, "YYYY-MM-DD HH:MM:SS"> <label>
one_run() {
  local boundary asked_start asked_end offset dir=$work/$2
  boundary=$(date -d "$1" +%s)
  # The fake clock starts 6 s before the boundary: the questions and the
  # typed answers take about 2 s to be said.
  offset=$(( boundary - 6 - $(date +%s) ))
  asked_start=$((boundary - 1)); asked_end=$((boundary + 1))
  mkdir -p "$dir/records"
  printf '%s\n%s\n%s\n%s\n' "$(date -d "@$asked_start" +%H:%M:%S)" "$(date -d "@$asked_end" +%H:%M:%S)" \
    "http://127.0.0.1:9/nada" "marcas.txt" > "$dir/answers"
  (cd "$dir" && LD_PRELOAD=$faketime_lib FAKETIME="$(printf %+d $offset)" \
     PATH="$standin_dir:$PATH" OUVINO_CONSOLE=headless OUVINO_AUDIO=none timeout 30 "$bin/fitagrav" < answers > /dev/null 2>&1) &
  local pid=$! waited=0
  until grep -q '^stop' "$dir/records/marcas.txt" 2>/dev/null || [ $waited -ge 150 ]; do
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

results=()
for ((i = 1; i <= runs; i++)); do
  results+=("$(one_run "2026-12-11 10:$(printf %02d $i):00" "minuto$i")")
done
midnight=$(one_run "2026-12-12 00:00:00" meianoite)
results+=("$midnight")

missed=$(printf '%s\n' "${results[@]}" | grep -c missed)
printf '%s\n' "${results[@]}" | grep -v missed > "$work/errors"
echo "runs: ${#results[@]}, missed: $missed (midnight run: $midnight)"
printf '%-12s %8s %8s %8s\n' error p50 p95 max
printf '%-12s %8s %8s %8s\n' "start (s)" $(awk '{print $1}' "$work/errors" | percentiles)
printf '%-12s %8s %8s %8s\n' "stop (s)" $(awk '{print $2}' "$work/errors" | percentiles)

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
