#!/usr/bin/env bash
# The voice builder on a sample of the phoneme set: thirteen phonemes whose
# pairs take every path of a whole voice (vowels, nasals, glides, consonants,
# the final forms, pairs spliced from others), in seconds instead of
# minutes.  For a build that takes its voice from another build (the
# sanitizer pass), so that the builder still runs under its flags.
# Usage: voice_sample.sh <make_voice> <phoneme set>
set -euo pipefail
make_voice=$1 phonemes=$2
work=$(mktemp -d /tmp/fitagrav-voice-sample.XXXXXX)
trap 'rm -rf "$work"' EXIT
grep -E '^(;|(_|a|i|u2|an|y|wn|p|s|m|l|r|r2)[[:space:]])' "$phonemes" > "$work/set.txt"
"$make_voice" "$work/set.txt" "$work/br4" "$work/portug.dfn" | tee "$work/said"
grep -q ', 0 missing' "$work/said"
[ -s "$work/br4" ] && [ "$(grep -vc '^;' "$work/portug.dfn")" -gt 100 ]
