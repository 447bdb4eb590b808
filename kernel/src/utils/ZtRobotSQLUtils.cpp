#include <ZtRobotKernel/ZtRobotSQLUtils.h>

#include <cctype>
#include <cstring>

namespace ZtRobotSQLUtils {

namespace {

bool IsIdentifierStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsPlainIdentifier(const char* text)
{
    if (text == nullptr || !IsIdentifierStart(*text))
        return false;
    for (const char* p = text + 1; *p != '\0'; ++p) {
        if (!IsIdentifierStart(*p) && !IsDigit(*p))
            return false;
    }
    return true;
}

// [+-] digits [. digits] [e [+-] digits], or a fraction starting with '.'.
bool IsNumber(const char* text)
{
    const char* p = text;
    if (*p == '+' || *p == '-')
        ++p;
    bool digits = false;
    while (IsDigit(*p)) {
        ++p;
        digits = true;
    }
    if (*p == '.') {
        ++p;
        while (IsDigit(*p)) {
            ++p;
            digits = true;
        }
    }
    if (!digits)
        return false;
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (!IsDigit(*p))
            return false;
        while (IsDigit(*p))
            ++p;
    }
    return *p == '\0';
}

// 'text' where every quote inside comes as a doubled pair.
bool IsQuotedLiteral(const char* text)
{
    if (text[0] != '\'')
        return false;
    const char* p = text + 1;
    for (;;) {
        if (*p == '\0')
            return false;
        if (*p == '\'') {
            if (p[1] == '\'') {
                p += 2;
                continue;
            }
            return p[1] == '\0';
        }
        ++p;
    }
}

// Some databases read a backslash inside a literal as an escape, others as a plain
// character; text holding one could end its literal early on the first kind, so it is
// refused rather than given a meaning that depends on the database.
bool HasBackslash(const char* text)
{
    return std::strchr(text, '\\') != nullptr;
}

bool IsSafeValue(const char* value)
{
    return value != nullptr && !HasBackslash(value) &&
           (IsNumber(value) || IsQuotedLiteral(value) || IsPlainIdentifier(value));
}

} // namespace

std::string CreateFilter(const char* field, const char* pattern)
{
    if (!IsPlainIdentifier(field) || pattern == nullptr || HasBackslash(pattern))
        return std::string();
    std::string clause(field);
    clause += " LIKE '";
    for (const char* p = pattern; *p != '\0'; ++p) {
        if (*p == '\'')
            clause += '\'';
        clause += *p;
    }
    clause += '\'';
    return clause;
}

std::string CreateFilter(const char* field, EZtRobotSQLOpera opera, const char* value)
{
    const char* comparison = nullptr;
    switch (opera) {
    case ZT_SQL_OPERA_MORE:
        comparison = " > ";
        break;
    case ZT_SQL_OPERA_LESS:
        comparison = " < ";
        break;
    }
    if (comparison == nullptr || !IsPlainIdentifier(field) || !IsSafeValue(value))
        return std::string();
    return std::string(field) + comparison + value;
}

} // namespace ZtRobotSQLUtils
