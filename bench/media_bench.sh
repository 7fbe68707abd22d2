#!/usr/bin/env bash
# Media commands against the tools a user would otherwise run, in CPU time
# (user + sys) and peak resident memory from GNU time, medians of RUNS
# rounds; every round runs each side once, in turn, so a busy moment of the
# machine falls on both alike.
#  1. IMAGEM on a 4000x3000 JPEG (made here with ffmpeg: a test picture with
#     noise, 1.8 MB) against `djpeg -bmp` writing the same picture as a
#     bitmap to a file in the same folder.  IMAGEM's figure is the whole
#     process: its start, the conversion to the temporary bitmap, the
#     bitmap read into the overlay and the file's removal.
#  2. TOCA of a 20 s 44.1 kHz stereo WAV (and an MP3 of it), played in real
#     time to SDL's dummy driver (silent, as a device pulls it) and to the
#     capture sink, against `ffmpeg -f null` decoding the same file.  CPU
#     per second of audio: the process's CPU over the file's length.
# Usage: bench/media_bench.sh path/to/rotela   (RUNS=n rounds, default 5;
#        TOCA_RUNS=n for the real-time plays, default 3)
set -euo pipefail
rotela=${1:?usage: media_bench.sh path/to/rotela}
runs=${RUNS:-5}
toca_runs=${TOCA_RUNS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export OUVINO_CONSOLE=headless
for tool in ffmpeg djpeg /usr/bin/time; do
  command -v "$tool" > /dev/null || { echo "$tool is missing (scripts/deps installs it)" >&2; exit 1; }
done

measure() {  # command... -> "cpu_seconds peak_kb" of the command
  /usr/bin/time -f "%U %S %M" -o "$work/time" "$@" > /dev/null 2> /dev/null < /dev/null
  awk '{ printf "%.3f %d\n", $1 + $2, $3 }' "$work/time"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# ---- 1. IMAGEM -------------------------------------------------------------

cd "$work"
ffmpeg -loglevel error -y -f lavfi -i "testsrc2=s=4000x3000,noise=alls=12:allf=u" -frames:v 1 -q:v 3 photo.jpg
printf 'imagem "photo.jpg"\ntermina mudo\n' > picture.cmd
# The picture must be shown before it is timed.
printf 'imagem "photo.jpg"\nescreve "shown"\ntermina mudo\n' > check.cmd
"$rotela" check.cmd < /dev/null | grep -q shown || { echo "IMAGEM did not show photo.jpg" >&2; exit 1; }

: > imagem.txt; : > djpeg.txt
for ((r = 0; r < runs; r++)); do
  measure "$rotela" picture.cmd >> imagem.txt
  measure sh -c 'exec djpeg -bmp -outfile out.bmp photo.jpg' >> djpeg.txt
done
rm -f out.bmp
cpu_i=$(cut -d' ' -f1 imagem.txt | median); rss_i=$(cut -d' ' -f2 imagem.txt | median)
cpu_d=$(cut -d' ' -f1 djpeg.txt | median); rss_d=$(cut -d' ' -f2 djpeg.txt | median)
echo "IMAGEM 4000x3000 JPEG ($runs rounds, medians)"
printf '  %-14s CPU %6.3f s   peak %7d KB\n' IMAGEM "$cpu_i" "$rss_i" djpeg "$cpu_d" "$rss_d"
awk -v a="$cpu_i" -v b="$cpu_d" -v m="$rss_i" -v n="$rss_d" 'BEGIN { printf "  ratio          CPU %.2fx   peak %.2fx\n", a / b, m / n }'

# ---- 2. TOCA ---------------------------------------------------------------

seconds=20
ffmpeg -loglevel error -y -f lavfi -i "sine=f=440:d=$seconds:r=44100" -ac 2 -c:a pcm_s16le tone.wav
ffmpeg -loglevel error -y -i tone.wav -c:a libmp3lame -b:a 192k tone.mp3 2> /dev/null || rm -f tone.mp3
echo "TOCA of $seconds s of audio ($toca_runs rounds, medians; ms of CPU per second of audio)"
for file in tone.wav tone.mp3; do
  [ -f "$file" ] || continue
  printf 'toca "%s"\ntermina mudo\n' "$file" > play.cmd
  : > dummy.txt; : > capture.txt; : > null.txt
  for ((r = 0; r < toca_runs; r++)); do
    OUVINO_AUDIO=dummy measure "$rotela" play.cmd >> dummy.txt
    OUVINO_AUDIO="capture:$work/sink" measure "$rotela" play.cmd >> capture.txt
    measure ffmpeg -nostdin -loglevel error -i "$file" -f null - >> null.txt
  done
  cpu_n=$(cut -d' ' -f1 null.txt | median)
  for side in dummy capture null; do
    cpu=$(cut -d' ' -f1 $side.txt | median)
    awk -v f="$file" -v s="$side" -v c="$cpu" -v n="$cpu_n" -v d="$seconds" \
      'BEGIN { printf "  %-9s %-8s %6.2f ms/s   %.2fx ffmpeg\n", f, (s == "null" ? "ffmpeg" : s), c * 1000 / d, c / n }'
  done
done
