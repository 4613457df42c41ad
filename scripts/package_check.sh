#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh) and checks it. The package is unpacked into a
# scratch root, removed on exit, and from there:
#   - korvex --release-info prints one line of JSON;
#   - korvex runs its demo on Qt's offscreen platform for 2 s and leaves a snapshot and a report,
#     with its configuration where the manual page says it goes;
#   - sondrel -h and korvex-batch -h print their options and exit 0;
#   - the desktop entry, the AppStream metainfo and the man pages pass their validators;
#   - lintian finds no error in the package.
# HOME and the XDG folders point into the scratch folder, so nothing is written to the real home.
set -euo pipefail
cd "$(dirname "$0")/.."
deb="$(bash scripts/package.sh)"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
root="$scratch/root"
dpkg -x "$deb" "$root"
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"
export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
failed=0
fail() {
  echo "package check: $*" >&2
  failed=1
}

info="$("$root/usr/bin/korvex" --release-info)" || fail "korvex --release-info failed"
if [ "$(wc -l <<< "$info")" -ne 1 ] || [[ ! "$info" =~ ^\{.*\"Version\".*\}$ ]]; then
  fail "korvex --release-info printed no single JSON line: $info"
fi

# Qt's offscreen screen is 800 x 600 unless told otherwise; give the window room for its full
# default size (1180 x 790).
cat >"$scratch/offscreen-screen.json" <<'JSON'
{"screens": [{"name": "offscreen", "x": 0, "y": 0, "width": 1920, "height": 1080,
              "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]}
JSON
# As installed, the program's folder belongs to root and a user cannot write there: the
# configuration must then go to $XDG_CONFIG_HOME. Run as root, the demo runs as "nobody" to see that.
asUser=()
if [ "$(id -u)" -eq 0 ]; then
  chmod 0755 "$scratch"
  chown -R nobody "$HOME" "$XDG_RUNTIME_DIR"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$scratch/out"
  chown nobody "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$scratch/out"
  asUser=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
else
  mkdir -p "$scratch/out"
fi
if ! "${asUser[@]}" env QT_QPA_PLATFORM="offscreen:configfile=$scratch/offscreen-screen.json" \
  "$root/usr/bin/korvex" -demo -duration 2s -snapshot "$scratch/out/s.png" -report "$scratch/out/r.json"; then
  fail "korvex -demo failed"
fi
for f in s.png r.json; do
  [ -s "$scratch/out/$f" ] || fail "korvex -demo left no $f"
done
if [ ${#asUser[@]} -gt 0 ]; then
  [ -s "$XDG_CONFIG_HOME/korvex/korvex.ini" ] || fail "korvex wrote no configuration to \$XDG_CONFIG_HOME"
  [ ! -e "$root/usr/bin/korvex.ini" ] || fail "korvex wrote its configuration beside the program"
fi

if ! "$root/usr/bin/sondrel" -h 2>"$scratch/sondrel-help"; then fail "sondrel -h failed"; fi
grep -q '^Usage of sondrel:' "$scratch/sondrel-help" || fail "sondrel -h printed no usage"
if ! "$root/usr/bin/korvex-batch" -h 2>"$scratch/batch-help"; then fail "korvex-batch -h failed"; fi
grep -q '^Usage:' "$scratch/batch-help" || fail "korvex-batch -h printed no usage"

desktop="$root/usr/share/applications/org.korvex.Korvex.desktop"
if ! out="$(desktop-file-validate "$desktop" 2>&1)" || [ -n "$out" ]; then
  fail "desktop-file-validate: $out"
fi
if ! appstreamcli validate --no-net "$root/usr/share/metainfo/org.korvex.Korvex.metainfo.xml"; then
  fail "appstreamcli validate found problems"
fi
for page in "$root"/usr/share/man/man1/{korvex,sondrel,korvex-batch}.1.gz; do
  if ! out="$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)" || [ -n "$out" ]; then
    fail "man $(basename "$page"): $out"
  fi
done

# Warnings are shown but pass. lintian also warns that it runs as root, which tells nothing here.
lintianStatus=0
out="$(lintian --fail-on error "$deb" 2>&1)" || lintianStatus=$?
grep -v 'running with root privileges' <<< "$out" || true
[ "$lintianStatus" -eq 0 ] || fail "lintian found errors"

[ "$failed" -eq 0 ] || exit 1
echo "package check: $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB) passed"
