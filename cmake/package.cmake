# The Debian package of korvex, sondrel and korvex-batch: `cpack -G DEB` in a build folder (scripts/package.sh
# configures one without tests). What goes in is what the install rules name.

set(KORVEX_PACKAGE_MAINTAINER "Korvex maintainers <maintainers@korvex.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvex)
set(CPACK_PACKAGE_VENDOR "The Korvex developers")
set(CPACK_PACKAGE_CONTACT "${KORVEX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop tool for GNSS receivers")
# The extended description, in lines short enough for a package manager's listing.
set(CPACK_PACKAGE_DESCRIPTION [=[
Korvex talks to a live GNSS receiver over a serial port or TCP, splits its
byte stream into NMEA 0183 sentences, RTCM 3 messages and the receiver's own
binary frames, plots positions and signal strength, forwards NTRIP
corrections to the receiver, records raw streams, replays and analyses
recordings, and computes PPK solutions with RTKLIB.

The package holds three programs: korvex, the windowed tool; sondrel, a
console tool that captures from a serial port for a fixed time and prints a
JSON report of what the receiver sent; and korvex-batch, which runs the
window's analyses, rate tables, map exports and PPK over one file per run,
for scripts, GNU parallel and cluster schedulers.]=])

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies come from dpkg-shlibdeps; RTKLIB's tools are what the PPK work runs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS rtklib)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include(CPack)
