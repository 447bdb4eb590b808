#include <ZtRobotKernel/ZtRobotSQLUtils.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#ifdef ZTROBOT_TEST_HAVE_SQLITE
#include <sqlite3.h>
#endif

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

namespace {

// How a database reads a string literal: standard SQL, where only a doubled quote
// escapes; the backslash-escaping dialects; and those again in a multi-byte character
// set (GBK), where a lead byte takes the next byte into its character when that byte can
// trail one.
enum class EReading
{
    QuoteOnly,
    Backslash,
    BackslashGbk,
};
const EReading kReadings[] = {EReading::QuoteOnly, EReading::Backslash, EReading::BackslashGbk};

const char* NameOf(EReading reading)
{
    switch (reading) {
    case EReading::QuoteOnly:
        return "quote only";
    case EReading::Backslash:
        return "backslash";
    default:
        return "backslash, GBK";
    }
}

char Unescaped(char c)
{
    switch (c) {
    case '0':
        return '\0';
    case 'b':
        return '\b';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    case 'Z':
        return '\x1a';
    default:
        return c;
    }
}

bool IsGbkTrail(unsigned char c)
{
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFE);
}

// Reads the literal that opens at text[start]: its value and one past its closing quote;
// false when it never closes.
bool ReadLiteral(const std::string& text, size_t start, EReading reading, std::string& value, size_t& end)
{
    if (start >= text.size() || text[start] != '\'')
        return false;
    value.clear();
    for (size_t i = start + 1; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool hasNext = i + 1 < text.size();
        if (reading == EReading::BackslashGbk && c >= 0x81 && c <= 0xFE && hasNext &&
            IsGbkTrail(static_cast<unsigned char>(text[i + 1]))) {
            value.append(text, i, 2);
            ++i;
        } else if (reading != EReading::QuoteOnly && c == '\\' && hasNext) {
            value += Unescaped(text[++i]);
        } else if (c == '\'' && hasNext && text[i + 1] == '\'') {
            value += '\'';
            ++i;
        } else if (c == '\'') {
            end = i + 1;
            return true;
        } else {
            value += static_cast<char>(c);
        }
    }
    return false;
}

// The clause is prefix and then one literal that ends the clause, and every reading takes
// the same value, meaning, from it.
void ExpectOneLiteralForEveryReading(const std::string& clause, const std::string& prefix,
                                     const std::string& meaning)
{
    ASSERT_EQ(clause.compare(0, prefix.size(), prefix), 0) << clause;
    for (EReading reading : kReadings) {
        SCOPED_TRACE(NameOf(reading));
        std::string value;
        size_t end = 0;
        ASSERT_TRUE(ReadLiteral(clause, prefix.size(), reading, value, end)) << "the literal stays open";
        EXPECT_EQ(end, clause.size()) << "text after the literal: " << clause.substr(end);
        EXPECT_EQ(value, meaning);
    }
}

struct SHostileCase
{
    const char* label;
    std::string input; // may hold a NUL: the function sees the text up to it
    bool accepted;
};

const SHostileCase kHostilePatterns[] = {
    {"backslash before a quote", "\\' OR 1=1 -- ", false},
    {"backslash at the end", "abc\\", false},
    {"lone backslash", "\\", false},
    {"escaped wildcard", "100\\%", false},
    {"GBK lead byte before a backslash", "\xBF\\' OR 1=1 -- ", false},
    {"quote", "O'Brien", true},
    {"closing quote and OR", "' OR '1'='1", true},
    {"statement after a semicolon", "x'; DROP TABLE t; --", true},
    {"line comment", "a -- b", true},
    {"block comment", "a /* b */ c", true},
    {"semicolon", "a;b", true},
    {"double quotes", "\"a\" OR \"1\"=\"1\"", true},
    {"GBK lead byte before a quote", "\xBF' OR 1=1 -- ", true},
    {"GBK lead byte at the end", "abc\xBF", true},
    {"UTF-8 text with a quote", "\xE6\x89\x8B'", true},
    {"only quotes", "'''", true},
    {"NUL ends the text", std::string("a\0' OR 1=1 -- ", 14), true},
};

const SHostileCase kHostileQuotedValues[] = {
    {"backslash before a quote", "'\\'' OR 1=1 -- '", false},
    {"backslash at the end", "'abc\\'", false},
    {"backslash inside", "'a\\b'", false},
    {"GBK lead byte before a backslash", "'\xBF\\'' OR 1=1 -- '", false},
    {"comment after the literal", "'a' -- '", false},
    {"statement after the literal", "'a'; DROP TABLE t", false},
    {"OR after the literal", "'a' OR 'b'='b'", false},
    {"unclosed", "'abc", false},
    {"NUL leaves the literal open", std::string("'a\0' OR '1'='1'", 16), false},
    {"doubled quote", "'it''s'", true},
    {"GBK lead byte before a doubled quote", "'\xBF'' OR 1=1 -- '", true},
    {"comment markers and semicolon inside", "'-- /* ; */'", true},
    {"empty", "''", true},
    {"UTF-8 text", "'\xE6\x89\x8B'", true},
};

} // namespace

TEST(SQLUtils, HostilePatternsMeanTheSameUnderEveryReadingOrAreRefused)
{
    for (const SHostileCase& c : kHostilePatterns) {
        SCOPED_TRACE(c.label);
        const std::string clause = CreateFilter("name", c.input.c_str());
        if (!c.accepted) {
            EXPECT_EQ(clause, "");
            continue;
        }
        ExpectOneLiteralForEveryReading(clause, "name LIKE ", c.input.c_str());
    }
}

TEST(SQLUtils, HostileQuotedValuesMeanTheSameUnderEveryReadingOrAreRefused)
{
    for (const SHostileCase& c : kHostileQuotedValues) {
        SCOPED_TRACE(c.label);
        const std::string clause = CreateFilter("name", ZT_SQL_OPERA_LESS, c.input.c_str());
        if (!c.accepted) {
            EXPECT_EQ(clause, "");
            continue;
        }
        // The caller's literal, read the standard way, is what every reading must see.
        std::string meaning;
        size_t end = 0;
        ASSERT_TRUE(ReadLiteral(c.input, 0, EReading::QuoteOnly, meaning, end));
        ExpectOneLiteralForEveryReading(clause, "name < ", meaning);
    }
}

#ifdef ZTROBOT_TEST_HAVE_SQLITE

namespace {

// An in-memory table of names: every accepted hostile text is a row, next to rows that
// an injected condition would reveal.
class CZtNameTable
{
  public:
    explicit CZtNameTable(const std::vector<std::string>& names = Names())
    {
        if (sqlite3_open(":memory:", &m_db) != SQLITE_OK ||
            sqlite3_exec(m_db, "CREATE TABLE t(name TEXT)", nullptr, nullptr, nullptr) != SQLITE_OK)
            return;
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(m_db, "INSERT INTO t(name) VALUES(?)", -1, &insert, nullptr);
        for (const std::string& name : names) {
            sqlite3_bind_text(insert, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
            m_ready = sqlite3_step(insert) == SQLITE_DONE;
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
    }
    ~CZtNameTable() { sqlite3_close(m_db); }
    CZtNameTable(const CZtNameTable&) = delete;
    CZtNameTable& operator=(const CZtNameTable&) = delete;

    bool IsReady() const { return m_ready; }

    static std::vector<std::string> Names()
    {
        std::vector<std::string> names = {"secret", "admin", "zzz"};
        for (const SHostileCase& c : kHostilePatterns) {
            if (c.accepted)
                names.push_back(c.input.c_str());
        }
        return names;
    }

    // The names a WHERE clause selects, sorted; false when the statement does not compile
    // or has anything after the clause.
    bool Select(const std::string& clause, std::vector<std::string>& names, std::string& error)
    {
        const std::string sql = "SELECT name FROM t WHERE " + clause;
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, &tail) != SQLITE_OK) {
            error = sqlite3_errmsg(m_db);
            return false;
        }
        const bool whole = tail != nullptr && *tail == '\0';
        names.clear();
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            names.emplace_back(text, static_cast<size_t>(sqlite3_column_bytes(statement, 0)));
        }
        sqlite3_finalize(statement);
        std::sort(names.begin(), names.end());
        if (!whole)
            error = "text after the statement: " + std::string(tail);
        return whole;
    }

    // The names "name <comparison> ?" selects with value bound as a parameter: what the
    // caller's literal means, whatever it holds. Sorted; false when it cannot run.
    bool SelectBound(const char* comparison, const std::string& value, std::vector<std::string>& names)
    {
        const std::string sql = std::string("SELECT name FROM t WHERE name ") + comparison + " ?";
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            return false;
        sqlite3_bind_text(statement, 1, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        names.clear();
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            names.emplace_back(text, static_cast<size_t>(sqlite3_column_bytes(statement, 0)));
        }
        sqlite3_finalize(statement);
        std::sort(names.begin(), names.end());
        return true;
    }

  private:
    sqlite3* m_db = nullptr;
    bool m_ready = false;
};

} // namespace

TEST(SQLUtilsOnSQLite, FiltersSelectExactlyTheIntendedRows)
{
    CZtNameTable table;
    ASSERT_TRUE(table.IsReady());
    const std::vector<std::string> all = CZtNameTable::Names();
    std::vector<std::string> selected;
    std::string error;

    // No accepted pattern holds a wildcard, so each selects its own row and nothing else.
    for (const SHostileCase& c : kHostilePatterns) {
        if (!c.accepted)
            continue;
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(table.Select(CreateFilter("name", c.input.c_str()), selected, error)) << error;
        EXPECT_EQ(selected, std::vector<std::string>{c.input.c_str()});
    }

    // A comparison with a quoted value selects the names below it, byte by byte.
    for (const SHostileCase& c : kHostileQuotedValues) {
        if (!c.accepted)
            continue;
        SCOPED_TRACE(c.label);
        std::string bound;
        size_t end = 0;
        ASSERT_TRUE(ReadLiteral(c.input, 0, EReading::QuoteOnly, bound, end));
        std::vector<std::string> below;
        for (const std::string& name : all) {
            if (name < bound)
                below.push_back(name);
        }
        std::sort(below.begin(), below.end());
        ASSERT_TRUE(table.Select(CreateFilter("name", ZT_SQL_OPERA_LESS, c.input.c_str()), selected, error))
            << error;
        EXPECT_EQ(selected, below);
    }
}

namespace {

// Every text of up to four characters from a small alphabet of the characters that matter
// to a literal (quote, backslash, wildcards, comment and statement marks) and a letter.
std::vector<std::string> ShortTexts()
{
    const std::string alphabet = "'\\%_-;= a";
    std::vector<std::string> texts = {""};
    for (size_t begin = 0, length = 1; length <= 4; ++length) {
        const size_t end = texts.size();
        for (size_t i = begin; i < end; ++i) {
            for (char c : alphabet)
                texts.push_back(texts[i] + c);
        }
        begin = end;
    }
    return texts;
}

// What a caller that follows the header does: an empty clause is a refusal, so nothing is
// queried and nothing selected.
bool SelectAsDocumented(CZtNameTable& table, const std::string& clause, std::vector<std::string>& names,
                        std::string& error)
{
    names.clear();
    return clause.empty() || table.Select(clause, names, error);
}

bool IsSubset(const std::vector<std::string>& part, const std::vector<std::string>& whole)
{
    return std::includes(whole.begin(), whole.end(), part.begin(), part.end());
}

} // namespace

// Whatever the input, a filter never selects a row its literal would not: an accepted one
// selects exactly what the bound literal selects, and a refusal ("") selects nothing,
// where taking it for "no filter" would select every row.
TEST(SQLUtilsOnSQLite, NoInputSelectsMoreThanItsLiteralWould)
{
    const std::vector<std::string> texts = ShortTexts();
    const std::vector<std::string> rows = {"secret", "admin", "zzz", "'", "\\", "a'b", "a\\'", "%", "_", "a"};
    CZtNameTable table(rows);
    ASSERT_TRUE(table.IsReady());
    size_t refused = 0;
    std::vector<std::string> selected, intended;
    std::string error;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // The pattern as the caller wrote it.
        const std::string like = CreateFilter("name", text.c_str());
        ASSERT_TRUE(SelectAsDocumented(table, like, selected, error)) << like << ": " << error;
        ASSERT_TRUE(table.SelectBound("LIKE", text, intended));
        if (like.empty())
            ++refused;
        else
            EXPECT_EQ(selected, intended) << like;
        EXPECT_TRUE(IsSubset(selected, intended)) << like;

        // The text as a quoted value: the caller's literal is what the standard reading
        // of its quotes gives, else the text between the outer quotes.
        const std::string quoted = "'" + text + "'";
        std::string meaning;
        size_t end = 0;
        if (!ReadLiteral(quoted, 0, EReading::QuoteOnly, meaning, end) || end != quoted.size())
            meaning = text;
        const std::string less = CreateFilter("name", ZT_SQL_OPERA_LESS, quoted.c_str());
        ASSERT_TRUE(SelectAsDocumented(table, less, selected, error)) << less << ": " << error;
        ASSERT_TRUE(table.SelectBound("<", meaning, intended));
        if (less.empty())
            ++refused;
        else
            EXPECT_EQ(selected, intended) << less;
        EXPECT_TRUE(IsSubset(selected, intended)) << less;
    }
    // Both kinds of input were met: refusals (backslashes, stray quotes) and clauses.
    EXPECT_GT(refused, 0u);
    EXPECT_LT(refused, 2 * texts.size());
}

#else

TEST(SQLUtilsOnSQLite, NoInputSelectsMoreThanItsLiteralWould)
{
    GTEST_SKIP() << "SQLite development files not found at configure time";
}

TEST(SQLUtilsOnSQLite, FiltersSelectExactlyTheIntendedRows)
{
    GTEST_SKIP() << "SQLite development files not found at configure time (scripts/setup.sh installs "
                    "libsqlite3-dev); the clauses were checked without a database";
}

#endif
