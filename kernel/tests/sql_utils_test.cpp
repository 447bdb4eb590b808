#include <ZtRobotKernel/ZtRobotSQLUtils.h>

#include <gtest/gtest.h>

using namespace ZtRobotSQLUtils;

TEST(SQLUtils, LikeFilterQuotesThePatternAndChecksTheField)
{
    struct Case
    {
        const char* field;
        const char* pattern;
        const char* clause;
    };
    const Case cases[] = {
        {"name", "ab%", "name LIKE 'ab%'"},
        {"name", "", "name LIKE ''"},
        {"_col2", "x_y", "_col2 LIKE 'x_y'"},
        // A quote in the pattern stays inside the literal.
        {"name", "O'Brien", "name LIKE 'O''Brien'"},
        {"name", "' OR '1'='1", "name LIKE ''' OR ''1''=''1'"},
        {"name", "x'; DROP TABLE t; --", "name LIKE 'x''; DROP TABLE t; --'"},
        // The field must be a plain identifier.
        {"name OR 1=1", "a", ""},
        {"2name", "a", ""},
        {"na-me", "a", ""},
        {"", "a", ""},
        {nullptr, "a", ""},
        {"name", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << (c.field ? c.field : "(null)") << " / " << (c.pattern ? c.pattern : "(null)"));
        EXPECT_EQ(CreateFilter(c.field, c.pattern), c.clause);
    }
    EXPECT_EQ(CreateFilter("name", "ab%").size(), 15u);
}

TEST(SQLUtils, ComparisonAcceptsOnlyNumbersLiteralsAndIdentifiers)
{
    struct Case
    {
        const char* field;
        int opera;
        const char* value;
        const char* clause;
    };
    const Case cases[] = {
        {"id", ZT_SQL_OPERA_LESS, "5", "id < 5"},
        {"id", ZT_SQL_OPERA_MORE, "-12.5", "id > -12.5"},
        {"id", ZT_SQL_OPERA_MORE, "1e-3", "id > 1e-3"},
        {"id", ZT_SQL_OPERA_MORE, ".5", "id > .5"},
        {"stamp", ZT_SQL_OPERA_LESS, "'2024-01-01'", "stamp < '2024-01-01'"},
        {"name", ZT_SQL_OPERA_MORE, "'it''s'", "name > 'it''s'"},
        {"name", ZT_SQL_OPERA_MORE, "''", "name > ''"},
        {"a", ZT_SQL_OPERA_LESS, "other_column", "a < other_column"},
        {"id", 0, "5", ""},
        {"id", 3, "5", ""},
        // Anything that is not a single value is refused.
        {"id", ZT_SQL_OPERA_LESS, "5 OR 1=1", ""},
        {"id", ZT_SQL_OPERA_LESS, "5; DROP TABLE t", ""},
        {"id", ZT_SQL_OPERA_LESS, "'a' OR 'b'='b'", ""},
        {"id", ZT_SQL_OPERA_LESS, "'it's'", ""},
        {"id", ZT_SQL_OPERA_LESS, "'open", ""},
        {"id", ZT_SQL_OPERA_LESS, "'", ""},
        {"id", ZT_SQL_OPERA_LESS, "1e", ""},
        {"id", ZT_SQL_OPERA_LESS, "-", ""},
        {"id", ZT_SQL_OPERA_LESS, "", ""},
        {"id", ZT_SQL_OPERA_LESS, nullptr, ""},
        {"id) OR (1", ZT_SQL_OPERA_LESS, "5", ""},
        {nullptr, ZT_SQL_OPERA_LESS, "5", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.field ? c.field : "(null)") << " " << c.opera << " "
                                          << (c.value ? c.value : "(null)"));
        EXPECT_EQ(CreateFilter(c.field, static_cast<EZtRobotSQLOpera>(c.opera), c.value), c.clause);
    }
}
