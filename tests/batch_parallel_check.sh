#!/usr/bin/env bash
# The GNU parallel route of deploy/ over every capture in the test data: the merged report must
# be the reports of running korvex-batch on each file alone, in list order, and the failures the
# files that fail alone. Prints the run's figures.
#
#   batch_parallel_check.sh KORVEX_BATCH SOURCE_DIR TESTDATA COMMAND
set -euo pipefail

program="$1"
source="$2"
testdata="$3"
command="$4"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

mapfile -t files < <(find "$testdata" -type f ! -name MANIFEST.md | LC_ALL=C sort)
[ ${#files[@]} -gt 0 ] || { echo "no files in $testdata" >&2; exit 1; }

set +e
KORVEX_BATCH="$program" "$source/deploy/korvex-batch-parallel.sh" -j 2 "$scratch/out" \
  "$command" --ellipsoidal -- "${files[@]}" | tail -n 1
set -e

: >"$scratch/alone.json"
: >"$scratch/alone-failures"
for f in "${files[@]}"; do
  if "$program" "$command" --ellipsoidal -- "$f" >>"$scratch/alone.json" 2>/dev/null; then
    :
  else
    printf '%s\n' "$f" >>"$scratch/alone-failures"
  fi
done

cut -f1 "$scratch/out/failures.tsv" >"$scratch/parallel-failures"
if ! cmp -s "$scratch/out/merged.json" "$scratch/alone.json"; then
  echo "merged report differs from the files run alone" >&2
  diff <(head -c 2000 "$scratch/out/merged.json") <(head -c 2000 "$scratch/alone.json") >&2 || true
  exit 1
fi
if ! cmp -s "$scratch/parallel-failures" "$scratch/alone-failures"; then
  echo "failures differ:" >&2
  diff "$scratch/parallel-failures" "$scratch/alone-failures" >&2 || true
  exit 1
fi
[ -s "$scratch/alone.json" ] || { echo "no file succeeded" >&2; exit 1; }
echo "merged report of ${#files[@]} files equals the files run alone"

# The Slurm array route, its tasks run here one after the other as the scheduler would run them,
# then its merge (which the Kubernetes Job shares).
printf '%s\n' "${files[@]}" >"$scratch/files.txt"
for n in $(seq 1 ${#files[@]}); do
  SLURM_ARRAY_TASK_ID=$n KORVEX_BATCH="$program" "$source/deploy/korvex-batch-slurm.sh" \
    "$scratch/files.txt" "$scratch/array" "$command" --ellipsoidal || true
done
"$source/deploy/korvex-batch-merge.sh" "$scratch/files.txt" "$scratch/array" || true
if ! cmp -s "$scratch/array/merged.json" "$scratch/alone.json"; then
  echo "array job's merged report differs from the files run alone" >&2
  exit 1
fi
cut -f1 "$scratch/array/failures.tsv" >"$scratch/array-failures"
cmp -s "$scratch/array-failures" "$scratch/alone-failures" || { echo "array failures differ" >&2; exit 1; }
echo "array job's merged report equals the files run alone"
