#pragma once

// Angle conversions. Pure functions: safe from any thread.

#include <ZtRobotKernel/ZtRobotKernelExport.h>

namespace ZtRobotGeometryUtils {

// radians x 57.29578 (the float nearest to 180/pi).
ZTROBOT_KERNEL_API float Rad2Angle(float radians);

// radians x 57.29578049044297, i.e. 180 / 3.1415926: existing callers rely on this factor.
ZTROBOT_KERNEL_API double Rad2Angle(double radians);

} // namespace ZtRobotGeometryUtils
