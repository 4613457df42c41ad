/*
 * Selects the Windows description as this build's native RTKLIB platform.
 */
#include "internal/ppk/rtklib_tools.h"

namespace korvex::ppk {

const rtklibPlatform& nativeRTKLIB() { return windowsRTKLIB; }

}  // namespace korvex::ppk
