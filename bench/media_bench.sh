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
#  3. A 20 s MIDI file (made here: a piano chord, a bass note and a hi-hat on
#     every half beat) played to its end through MCI (`play ... wait`) on
#     SDL's dummy driver, against `fluidsynth -F` rendering it with the same
#     soundfont to a WAV file; CPU per second of audio (fluidsynth's over
#     the length it wrote, the notes' release included).
# Usage: bench/media_bench.sh path/to/rotela   (RUNS=n rounds, default 5;
#        TOCA_RUNS=n for the real-time plays, default 3; PARTS=13 runs
#        parts 1 and 3 alone)
set -euo pipefail
rotela=${1:?usage: media_bench.sh path/to/rotela}
runs=${RUNS:-5}
toca_runs=${TOCA_RUNS:-3}
parts=${PARTS:-123}
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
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

cd "$work"

# ---- 1. IMAGEM -------------------------------------------------------------

if [[ $parts == *1* ]]; then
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

fi

# ---- 2. TOCA ---------------------------------------------------------------

if [[ $parts == *2* ]]; then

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
fi

# ---- 3. A MIDI file through MCI ---------------------------------------------

if [[ $parts == *3* ]]; then
font=/usr/share/sounds/sf2/default-GM.sf2
command -v fluidsynth > /dev/null && [ -r "$font" ] || { echo "fluidsynth or $font is missing" >&2; exit 1; }
"$python" - > song.mid <<'EOF'
import struct, sys
# 20 s at 120 beats a minute: 40 beats of a three-note piano chord over a
# bass note, and a hi-hat on every half beat (channel 10).
def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)
tpq = 480
ev = [(0, b'\xff\x51\x03' + (500000).to_bytes(3, 'big')), (0, bytes([0xC0, 0])), (0, bytes([0xC1, 32]))]
chords = [(60, 64, 67), (57, 60, 64), (53, 57, 60), (55, 59, 62)]
for beat in range(40):
    t = beat * tpq
    c = chords[(beat // 4) % 4]
    for n in c:
        ev += [(t, bytes([0x90, n, 90])), (t + tpq - 10, bytes([0x80, n, 0]))]
    ev += [(t, bytes([0x91, c[0] - 24, 100])), (t + tpq - 10, bytes([0x81, c[0] - 24, 0]))]
    for h in (0, tpq // 2):
        ev += [(t + h, bytes([0x99, 42, 80])), (t + h + 60, bytes([0x89, 42, 0]))]
ev.sort(key=lambda e: e[0])
data, last = b'', 0
for t, b in ev:
    data += vlq(t - last) + b
    last = t
data += vlq(0) + b'\xff\x2f\x00'
sys.stdout.buffer.write(b'MThd' + struct.pack('>IHHH', 6, 0, 1, tpq) + b'MTrk' + struct.pack('>I', len(data)) + data)
EOF
printf 'mci $r "play song.mid wait"\ntermina mudo\n' > midi.cmd
# The file's length as MCI gives it.
printf 'mci $r "open song.mid alias m"\nmci $r "status m length"\nescreve $r\ntermina mudo\n' > length.cmd
length_ms=$(OUVINO_AUDIO=dummy "$rotela" length.cmd < /dev/null | tr -d '\r' | head -n 1)
[ "${length_ms:-0}" -gt 19000 ] || { echo "MCI gave the MIDI file a length of \"$length_ms\" ms" >&2; exit 1; }
: > mci.txt; : > fluid.txt
for ((r = 0; r < toca_runs; r++)); do
  OUVINO_AUDIO=dummy measure "$rotela" midi.cmd >> mci.txt
  measure fluidsynth -ni -q -r 44100 -F song.wav "$font" song.mid >> fluid.txt
done
wav_bytes=$(stat -c %s song.wav)
cpu_m=$(cut -d' ' -f1 mci.txt | median); cpu_f=$(cut -d' ' -f1 fluid.txt | median)
echo "A MIDI file through MCI ($toca_runs rounds, medians; ms of CPU per second of audio)"
awk -v m="$cpu_m" -v f="$cpu_f" -v ms="$length_ms" -v wb="$wav_bytes" 'BEGIN {
  mci = m * 1000 / (ms / 1000); fl = f * 1000 / ((wb - 44) / 176400)
  printf "  %-14s %6.2f ms/s (%.1f s of music)\n  %-14s %6.2f ms/s (%.1f s written)\n  ratio          %.2fx\n",
         "MCI (dummy)", mci, ms / 1000, "fluidsynth -F", fl, (wb - 44) / 176400, mci / fl }'
fi
