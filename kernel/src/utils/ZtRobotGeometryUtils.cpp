#include <ZtRobotKernel/ZtRobotGeometryUtils.h>

namespace ZtRobotGeometryUtils {

namespace {
constexpr float kDegreesPerRadianFloat = 57.29578f;
// 180 / 3.1415926 rather than 180 / pi: stored angles were made with this factor.
constexpr double kDegreesPerRadianDouble = 57.29578049044297;
} // namespace

float Rad2Angle(float radians)
{
    return radians * kDegreesPerRadianFloat;
}

double Rad2Angle(double radians)
{
    return radians * kDegreesPerRadianDouble;
}

} // namespace ZtRobotGeometryUtils
