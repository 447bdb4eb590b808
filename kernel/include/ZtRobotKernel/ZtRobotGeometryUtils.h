#pragma once

/// @file
/// Angle conversions. Pure functions: safe from any thread.

#include <ZtRobotKernel/ZtRobotKernelExport.h>

/// Angle conversions.
namespace ZtRobotGeometryUtils {

/// Radians to degrees.
/// @param radians the angle.
/// @return radians x 57.29578 (the float nearest to 180/pi).
ZTROBOT_KERNEL_API float Rad2Angle(float radians);

/// Radians to degrees.
/// @param radians the angle.
/// @return radians x 57.29578049044297, i.e. 180 / 3.1415926: existing callers rely on
///         this factor.
ZTROBOT_KERNEL_API double Rad2Angle(double radians);

} // namespace ZtRobotGeometryUtils
