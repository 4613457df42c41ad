#!/usr/bin/env bash
# Collects the reports of a Slurm array job or a Kubernetes indexed Job: OUTDIR/parts/N.json for
# line N of LIST, in list order, into OUTDIR/merged.json; lines without a report go to
# OUTDIR/failures.tsv with the first line of their error. Prints the figures as one JSON line and
# exits 1 when a report is missing.
#
#   deploy/korvex-batch-merge.sh LIST OUTDIR
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 LIST OUTDIR" >&2
  exit 2
fi
list="$1"
out="$2"
: >"$out/merged.json"
: >"$out/failures.tsv"
files=0
failed=0
while IFS= read -r file || [ -n "$file" ]; do
  files=$((files + 1))
  if [ -s "$out/parts/$files.json" ]; then
    cat "$out/parts/$files.json" >>"$out/merged.json"
  else
    reason=$(head -n 1 "$out/parts/$files.err" 2>/dev/null || echo "no report")
    printf '%s\t%s\n' "$file" "$reason" >>"$out/failures.tsv"
    failed=$((failed + 1))
  fi
done <"$list"
printf '{"Files":%d,"Succeeded":%d,"Failed":%d}\n' "$files" $((files - failed)) "$failed"
[ "$failed" -eq 0 ]
