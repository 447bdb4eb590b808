#pragma once

/// @file
/// Builders of SQL filter clauses. Every input is checked so that it can only ever be
/// data: an input that could change the statement is refused, and a refusal is the empty
/// string. The empty string is a failure, never "no filter": a caller that gets it must not
/// run the query (dropping the WHERE clause would select every row). Every accepted input
/// gives a non-empty clause.
/// A clause means the same on databases where only a doubled quote escapes inside a
/// literal and on those where a backslash escapes too: a pattern or value holding a
/// backslash is refused (""). Text is taken up to its first NUL; bytes above 0x7F pass
/// unchanged (in UTF-8, GBK, Big5, Shift-JIS and EUC a quote byte is never part of a
/// multi-byte character, so a lead byte before a quote cannot swallow it).
/// Pure functions: safe from any thread.

#include <ZtRobotKernel/ZtRobotKernelExport.h>

#include <string>

/// SQL filter clauses that only ever hold data.
namespace ZtRobotSQLUtils {

/// The comparisons CreateFilter makes.
enum EZtRobotSQLOpera
{
    ZT_SQL_OPERA_MORE = 1, ///< greater than
    ZT_SQL_OPERA_LESS = 2, ///< less than
};

/// field LIKE 'pattern'. The field must be a plain identifier (letters, digits and '_',
/// not starting with a digit); quotes inside the pattern are doubled. A pattern holding a
/// backslash, a null pattern or a field that is not a plain identifier is refused: "" (do
/// not query).
/// @param field the column.
/// @param pattern the LIKE pattern.
/// @return the clause, or "" when refused.
ZTROBOT_KERNEL_API std::string CreateFilter(const char* field, const char* pattern);

/// field > value or field < value. The value must be a number, a quoted string literal
/// with its inner quotes doubled ('it''s') and no backslash, or a plain identifier;
/// anything else, or an unknown comparison, is refused: "" (do not query).
/// @param field the column, a plain identifier.
/// @param opera the comparison.
/// @param value the value.
/// @return the clause, or "" when refused.
ZTROBOT_KERNEL_API std::string CreateFilter(const char* field, EZtRobotSQLOpera opera, const char* value);

} // namespace ZtRobotSQLUtils
