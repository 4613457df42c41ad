#!/usr/bin/env bash
# Sets up the machine and builds the Debian package of korvex, sondrel and korvex-batch in
# build/package: a Release build without tests and benchmarks, with Debian's hardening flags,
# packed by `cpack -G DEB`. Prints the path of the .deb on standard output (the build's progress goes to
# standard error).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
out=build/package
# Paths below the checkout are hashed relative to it, so another checkout reuses the compiler
# cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"

# Debian's hardening flags (stack protector, fortified functions, read-only relocations bound at
# start), as a distribution build adds them. -g and -ffile-prefix-map are left out since the
# package ships stripped programs, and the optimisation level is the Release one below.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags=()
for f in $(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS); do
  case "$f" in -g | -O* | -ffile-prefix-map=*) ;; *) cxxflags+=("$f") ;; esac
done
ldflags="$(dpkg-buildflags --get LDFLAGS)"

# -O2 as in the tested RelWithDebInfo build, without its debugging information.
cmake -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
  "-DCMAKE_CXX_FLAGS=${cxxflags[*]}" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" \
  -DBUILD_TESTING=OFF -DKORVEX_BENCH=OFF -DKORVEX_GUI=ON >/dev/null
cmake --build "$out" >&2
rm -f "$out"/korvex_*.deb
(cd "$out" && cpack -G DEB >&2)
deb=("$out"/korvex_*.deb)
if [ ${#deb[@]} -ne 1 ] || [ ! -f "${deb[0]}" ]; then
  echo "package: expected one korvex_*.deb in $out, found: ${deb[*]}" >&2
  exit 1
fi
realpath "${deb[0]}"
