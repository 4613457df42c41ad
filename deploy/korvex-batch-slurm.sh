#!/usr/bin/env bash
# A Slurm array job: korvex-batch over the recordings listed in a file, one recording per array
# task. Submit with one task per line of the list:
#
#   sbatch --array=1-$(wc -l <files.txt) deploy/korvex-batch-slurm.sh files.txt OUTDIR scan [OPTION...]
#
# Task N runs `korvex-batch COMMAND <line N> [OPTION...]` and writes OUTDIR/parts/N.json (its
# error, if any, to OUTDIR/parts/N.err). A requeued task replaces its own part. When the array has
# finished, collect the reports in list order (for example as a dependent job):
#
#   sbatch --dependency=afterany:JOBID --wrap "deploy/korvex-batch-merge.sh files.txt OUTDIR"
#
# Paths in the list are read as written, one per line, on a file system every node sees.
#SBATCH --job-name=korvex-batch
#SBATCH --cpus-per-task=1
#SBATCH --mem=2G
#SBATCH --time=01:00:00
#SBATCH --output=korvex-batch-%A_%a.log
set -euo pipefail

if [ $# -lt 3 ] || [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
  echo "usage: sbatch --array=1-N $0 LIST OUTDIR COMMAND [OPTION...]" >&2
  exit 2
fi
list="$1"
out="$2"
command="$3"
shift 3
n="$SLURM_ARRAY_TASK_ID"
file=$(sed -n "${n}p" "$list")
if [ -z "$file" ]; then
  echo "line $n of $list is empty or missing" >&2
  exit 2
fi
mkdir -p "$out/parts"
program="${KORVEX_BATCH:-korvex-batch}"
"$program" "$command" "$@" --force -o "$out/parts/$n.json" -- "$file" 2>"$out/parts/$n.err"
