#!/usr/bin/env bash
# Runs one korvex-batch command over many recordings with GNU parallel, one file per job, on this
# machine or across machines, and merges the JSON reports.
#
#   korvex-batch-parallel.sh [-j JOBS] [-S SSHLOGINS] [-b PROGRAM] OUTDIR COMMAND [OPTION...] -- FILE...
#
# COMMAND is scan, rates or analyze; its OPTIONs are passed on (for analyze with --export, the
# merged file is the outputs one after the other). -S takes GNU parallel's --sshlogin list
# ("8/node1,8/node2" or ":" for this machine too); each file is then copied to the machine that
# runs it and removed afterwards, and korvex-batch must be installed there. -b names the program
# (default: korvex-batch from PATH, or $KORVEX_BATCH).
#
# In OUTDIR: parts/N/{stdout,stderr} per file (N = the file's place in the list), joblog,
# merged.json (the reports of the files that succeeded, in list order) and failures.tsv (file,
# exit status, first line of its error). The last line on standard output gives the figures as
# JSON: {"Files":..,"Succeeded":..,"Failed":..,"Seconds":..}. Exit status: 0 when every file
# succeeded, 1 when some failed, 2 for a bad command line.
set -euo pipefail

usage() {
  sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

jobs="100%"
logins=""
program="${KORVEX_BATCH:-korvex-batch}"
while getopts "j:S:b:h" opt; do
  case "$opt" in
    j) jobs="$OPTARG" ;;
    S) logins="$OPTARG" ;;
    b) program="$OPTARG" ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 2 ] || usage
out="$1"
shift
options=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  options+=("$1")
  shift
done
[ $# -gt 0 ] || usage
shift
files=("$@")
[ ${#files[@]} -gt 0 ] || usage
command -v parallel >/dev/null || { echo "GNU parallel is not installed" >&2; exit 2; }

mkdir -p "$out"
rm -rf "$out/parts" "$out/joblog" "$out/merged.json" "$out/failures.tsv"
remote=()
if [ -n "$logins" ]; then
  remote=(--sshlogin "$logins" --transferfile {} --cleanup)
fi

started=$(date +%s.%N)
# parallel quotes every file name it substitutes; its own exit status counts the failed jobs,
# which the joblog below reports one by one.
parallel --will-cite --jobs "$jobs" --halt never --joblog "$out/joblog" \
  --results "$out/parts/{#}/" "${remote[@]}" \
  "$program" "${options[@]}" {} ::: "${files[@]}" >/dev/null || true
finished=$(date +%s.%N)

declare -A status
while IFS=$'\t' read -r seq _ _ _ _ _ exitval _; do
  [ "$seq" = "Seq" ] && continue
  status[$seq]=$exitval
done <"$out/joblog"

: >"$out/merged.json"
: >"$out/failures.tsv"
succeeded=0
failed=0
for i in "${!files[@]}"; do
  n=$((i + 1))
  code="${status[$n]:-255}"
  if [ "$code" = "0" ]; then
    cat "$out/parts/$n/stdout" >>"$out/merged.json"
    succeeded=$((succeeded + 1))
  else
    reason=$(head -n 1 "$out/parts/$n/stderr" 2>/dev/null || true)
    printf '%s\t%s\t%s\n' "${files[$i]}" "$code" "$reason" >>"$out/failures.tsv"
    failed=$((failed + 1))
  fi
done

seconds=$(awk -v a="$started" -v b="$finished" 'BEGIN { printf "%.3f", b - a }')
printf '{"Files":%d,"Succeeded":%d,"Failed":%d,"Seconds":%s}\n' \
  "${#files[@]}" "$succeeded" "$failed" "$seconds"
[ "$failed" -eq 0 ]
