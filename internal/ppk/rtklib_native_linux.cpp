/*
 * Selects the Linux description as this build's native RTKLIB platform.
 */
#include "internal/ppk/rtklib_tools.h"

namespace korvex::ppk {

const rtklibPlatform& nativeRTKLIB() { return linuxRTKLIB; }

}  // namespace korvex::ppk
