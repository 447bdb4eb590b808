#pragma once

// Builders of SQL filter clauses. Every input is checked so that it can only ever be
// data: an input that could change the statement gives the empty string ("no filter").
// Pure functions: safe from any thread.

#include <ZtRobotKernel/ZtRobotKernelExport.h>

#include <string>

namespace ZtRobotSQLUtils {

enum EZtRobotSQLOpera
{
    ZT_SQL_OPERA_MORE = 1, // greater than
    ZT_SQL_OPERA_LESS = 2, // less than
};

// field LIKE 'pattern'. The field must be a plain identifier (letters, digits and '_',
// not starting with a digit); quotes inside the pattern are doubled.
ZTROBOT_KERNEL_API std::string CreateFilter(const char* field, const char* pattern);

// field > value or field < value. The value must be a number, a quoted string literal
// with its inner quotes doubled ('it''s') or a plain identifier; anything else, or an
// unknown comparison, gives "".
ZTROBOT_KERNEL_API std::string CreateFilter(const char* field, EZtRobotSQLOpera opera, const char* value);

} // namespace ZtRobotSQLUtils
