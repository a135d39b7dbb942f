// The example UDFs' SQLite modules (trim, numbers, dates), loaded through
// SQLite's C API as a program loads them: each kind as argument and as
// result, NULLs, the errors of values a kind does not take and of results
// SQLite cannot hold, memory exhaustion, trim's and json_array_sort's
// answers against the reference host's, and 16 connections calling at once.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "command.h"
#include "support/case.h"
#include "support/failing_allocator.h"

namespace {

using namespace std::string_literals;
using zelvora::kit::FailAllocation;
using zelvora::kit::LiveBlocks;
using zelvora::kit::StopFailing;
using zelvora::tests::CommandResult;
using zelvora::tests::RunCommand;

// The modules by their paths without the suffix, as `.load` names them:
// SQLite adds ".so" and derives the entry point from the file name.
const char* const kModules[] = {TRIM_MODULE, NUMBERS_MODULE, DATES_MODULE};

// A connection to an empty in-memory database with the modules loaded;
// null, with a failure reported, when one does not load.
template <size_t N>
sqlite3* Open(const char* const (&modules)[N] = kModules) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr);
  for (const char* module : modules) {
    char* error = nullptr;
    const int rc = sqlite3_load_extension(db, module, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << module << ": " << (error ? error : "");
    sqlite3_free(error);
    if (rc != SQLITE_OK) {
      sqlite3_close(db);
      return nullptr;
    }
  }
  return db;
}

// One statement's outcome: the step's result code, and the first column's
// storage class and bytes as text, or the connection's error message.
struct Outcome {
  int code;
  int type;
  std::string bytes;
};

Outcome Query(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    return {SQLITE_ERROR, SQLITE_NULL, sqlite3_errmsg(db)};
  }
  Outcome o{sqlite3_step(stmt), SQLITE_NULL, ""};
  if (o.code == SQLITE_ROW) {
    o.type = sqlite3_column_type(stmt, 0);
    const auto* text = sqlite3_column_text(stmt, 0);
    o.bytes.assign(reinterpret_cast<const char*>(text),
                   text ? sqlite3_column_bytes(stmt, 0) : 0);
  } else {
    o.bytes = sqlite3_errmsg(db);
  }
  sqlite3_finalize(stmt);
  return o;
}

class SqliteModulesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(db_ = Open(kModules), nullptr); }
  void TearDown() override { sqlite3_close(db_); }
  sqlite3* db_ = nullptr;
};

// SELECT expr: a row of the storage class type and want (as text), or the
// step's code (SQLITE_ERROR, SQLITE_NOMEM) and want as its message.
struct Case {
  const char* name;
  std::string expr;
  int code;
  int type;
  std::string want;
};

Case Gives(const char* name, const std::string& expr, int type,
           const std::string& want) {
  return {name, expr, SQLITE_ROW, type, want};
}
Case Fails(const char* name, const std::string& expr,
           const std::string& message, int code = SQLITE_ERROR) {
  return {name, expr, code, SQLITE_NULL, message};
}

const std::string kInt32 = " must be an integer from -2147483648 to 2147483647";
const std::string kInt64 =
    " must be an integer from -9223372036854775808 to 9223372036854775807";
const std::string kDate =
    " must be a date YYYY-MM-DD from 0001-01-01 to 9999-12-31";
const std::string kTimestamp =
    " must be a timestamp YYYY-MM-DD HH:MM:SS from 1970-01-01 00:00:00 to "
    "9999-12-31 23:59:59.999999";

const Case kCases[] = {
    // string: text, a blob's bytes as they are, a number's text.
    Gives("StringText", "trim(' \t a b \n')", SQLITE_TEXT, "a b"),
    Gives("StringBlobWithNul", "trim(x'20610020')", SQLITE_TEXT, "a\0"s),
    Gives("StringBlobNotUtf8", "trim(x'ff20')", SQLITE_TEXT, "\xff"),
    Gives("StringEmptyBlob", "trim(x'')", SQLITE_TEXT, ""),
    Gives("StringInteger", "trim(42)", SQLITE_TEXT, "42"),
    Gives("StringReal", "repeat_text(2.5, 2, 0)", SQLITE_TEXT, "2.52.5"),
    Gives("StringEmptyResult", "repeat_text('a', 0, 0)", SQLITE_TEXT, ""),
    Gives("StringMultiByte", "trim(' \xe2\x82\xac ')", SQLITE_TEXT,
          "\xe2\x82\xac"),

    // int32: an integer in range, or a real or text reading as one.
    Gives("Int32Integer", "scale(1.5, -2)", SQLITE_FLOAT, "-3.0"),
    Gives("Int32Limits", "scale(1, 2147483647) || ',' || scale(1, -2147483648)",
          SQLITE_TEXT, "2147483647.0,-2147483648.0"),
    Gives("Int32IntegralReal", "repeat_text('a', 3.0, 0)", SQLITE_TEXT, "aaa"),
    Gives("Int32Text", "repeat_text('a', ' 2 ', 0)", SQLITE_TEXT, "aa"),
    Fails("Int32AboveRange", "scale(1, 2147483648)",
          "scale: argument 2" + kInt32),
    Fails("Int32BelowRange", "scale(1, -2147483649)",
          "scale: argument 2" + kInt32),
    Fails("Int32Fraction", "repeat_text('a', 1.5, 0)",
          "repeat_text: times" + kInt32),
    Fails("Int32Word", "add_days('2024-01-01', 'one')",
          "add_days: days" + kInt32),
    Fails("Int32Blob", "scale(1, x'01')", "scale: argument 2" + kInt32),
    Gives("Int32Result", "digit_count(-9223372036854775808)", SQLITE_INTEGER,
          "19"),
    Gives("Int32NegativeResult", "days_between('2024-03-01', '2024-01-01')",
          SQLITE_INTEGER, "-60"),

    // int64: an integer, or a real or text reading as one.
    Gives("Int64Smallest",
          "clamp(-9223372036854775808, -9223372036854775808, 0)",
          SQLITE_INTEGER, "-9223372036854775808"),
    Gives("Int64Largest", "clamp(9223372036854775807, 0, 9223372036854775807)",
          SQLITE_INTEGER, "9223372036854775807"),
    Gives("Int64IntegralReal", "clamp(1e3, 0, 5000)", SQLITE_INTEGER, "1000"),
    Gives("Int64Text", "clamp('12', '-5', 100)", SQLITE_INTEGER, "12"),
    Fails("Int64AboveRange", "clamp(9223372036854775808, 0, 1)",
          "clamp: argument 1" + kInt64),
    Fails("Int64Fraction", "digit_count(0.5)",
          "digit_count: argument 1" + kInt64),
    Fails("Int64Word", "is_even('x')", "is_even: argument 1" + kInt64),
    Fails("Int64Blob", "clamp(1, 2, x'03')", "clamp: argument 3" + kInt64),

    // double: a real, an integer or a numeric text.
    Gives("DoubleReal", "scale(0.25, 3)", SQLITE_FLOAT, "0.75"),
    Gives("DoubleInteger", "scale(7, 2)", SQLITE_FLOAT, "14.0"),
    Gives("DoubleText", "scale('1.25', 2)", SQLITE_FLOAT, "2.5"),
    Gives("DoubleInfinity", "scale(1e308, 10)", SQLITE_FLOAT, "Inf"),
    Fails("DoubleWord", "scale('x', 1)", "scale: argument 1 must be a number"),
    Fails("DoubleBlob", "scale(x'00', 1)",
          "scale: argument 1 must be a number"),
    Fails("DoubleNaNResult", "scale(9e999, 0)",
          "scale: the result is not a number"),

    // bool: a number or a numeric text, 0 false; the result 0 or 1.
    Gives("BoolForms",
          "repeat_text('a', 1, TRUE) || repeat_text('b', 1, FALSE) ||"
          " repeat_text('c', 1, -2) || repeat_text('d', 1, 0.5) ||"
          " repeat_text('e', 1, 0.0) || repeat_text('f', 1, '1') ||"
          " repeat_text('g', 1, '0')",
          SQLITE_TEXT, "AbCDeFg"),
    Fails("BoolWord", "repeat_text('a', 1, 'yes')",
          "repeat_text: upper must be a number (0 is false)"),
    Fails("BoolBlob", "repeat_text('a', 1, x'01')",
          "repeat_text: upper must be a number (0 is false)"),
    Gives("BoolTrueResult", "is_even(-4)", SQLITE_INTEGER, "1"),
    Gives("BoolFalseResult", "is_even(3)", SQLITE_INTEGER, "0"),

    // date: text YYYY-MM-DD, years 1 to 9999, both ways.
    Gives("DateWholeRange", "days_between('0001-01-01', '9999-12-31')",
          SQLITE_INTEGER, "3652058"),
    Gives("DateLeapDay", "days_between('2024-02-28', '2024-03-01')",
          SQLITE_INTEGER, "2"),
    Gives("DateFromSqlite", "days_between(date(0, 'unixepoch'), '1970-01-02')",
          SQLITE_INTEGER, "1"),
    Gives("DateResult", "add_days('2024-02-28', 1)", SQLITE_TEXT, "2024-02-29"),
    Gives("DateFirstDayResult", "add_days('0001-01-02', -1)", SQLITE_TEXT,
          "0001-01-01"),
    Fails("DateNoSuchDay", "days_between('2023-02-29', '2024-01-01')",
          "days_between: argument 1" + kDate),
    Fails("DateShortMonth", "days_between('2024-01-01', '2024-1-01')",
          "days_between: argument 2" + kDate),
    Fails("DateWithTime", "add_days('2024-01-01 00:00:00', 1)",
          "add_days: day" + kDate),
    Fails("DateYearZero", "at_noon('0000-12-31')",
          "at_noon: argument 1" + kDate),
    Fails("DateNumber", "at_noon(20240101)", "at_noon: argument 1" + kDate),
    Fails("DateBlob", "at_noon(CAST('2024-01-01' AS BLOB))",
          "at_noon: argument 1" + kDate),
    Fails("DateResultAfter9999", "add_days('9999-12-31', 1)",
          "add_days: the result is no date from 0001-01-01 to 9999-12-31"),
    Fails("DateResultBeforeYear1", "add_days('0001-01-01', -1)",
          "add_days: the result is no date from 0001-01-01 to 9999-12-31"),

    // timestamp: text as SQLite's date functions write it, 1970 to 9999.
    Gives("TimestampDay", "date_of('2024-05-06')", SQLITE_TEXT, "2024-05-06"),
    Gives("TimestampMinutes", "date_of('2024-05-06 23:59')", SQLITE_TEXT,
          "2024-05-06"),
    Gives("TimestampFraction", "date_of('2024-05-06T23:59:59.999999')",
          SQLITE_TEXT, "2024-05-06"),
    Gives("TimestampFirst", "date_of('1970-01-01 00:00:00')", SQLITE_TEXT,
          "1970-01-01"),
    Gives("TimestampLast", "date_of('9999-12-31 23:59:59.999999')", SQLITE_TEXT,
          "9999-12-31"),
    Gives("TimestampFromSqlite", "date_of(datetime(86400 * 365, 'unixepoch'))",
          SQLITE_TEXT, "1971-01-01"),
    Gives("TimestampResult", "at_noon('2000-02-29')", SQLITE_TEXT,
          "2000-02-29 12:00:00"),
    Gives("TimestampResultReadBySqlite", "unixepoch(at_noon('1970-01-02'))",
          SQLITE_INTEGER, "129600"),
    Fails("TimestampBefore1970", "date_of('1969-12-31 23:59:59')",
          "date_of: t" + kTimestamp),
    Fails("TimestampHour24", "date_of('2024-05-06 24:00')",
          "date_of: t" + kTimestamp),
    Fails("TimestampZone", "date_of('2024-05-06 12:00:00Z')",
          "date_of: t" + kTimestamp),
    Fails("TimestampNumber", "date_of(1700000000)", "date_of: t" + kTimestamp),

    // A NULL anywhere is NULL, before any argument is read.
    Gives("NullInEachArgument",
          "quote(trim(NULL)) || quote(clamp(NULL, 1, 2)) ||"
          " quote(clamp(1, NULL, 2)) || quote(clamp(1, 2, NULL)) ||"
          " quote(days_between(NULL, '2024-01-01')) ||"
          " quote(repeat_text('a', 1, NULL)) || quote(date_of(NULL))",
          SQLITE_TEXT, "NULLNULLNULLNULLNULLNULLNULL"),
    Gives("NullBeatsAKindError", "days_between('x', NULL)", SQLITE_NULL, ""),

    Fails("WrongArgumentCount", "days_between('2024-01-01')",
          "wrong number of arguments to function days_between()"),

    // Defaults of trailing arguments (ARGUMENTS repeat_text@sqlite "s
    // times=2 upper=false"): a call may leave them out, not the others.
    Gives("DefaultsOfBoth", "repeat_text('ab')", SQLITE_TEXT, "abab"),
    Gives("DefaultOfTheLast", "repeat_text('ab', 3)", SQLITE_TEXT, "ababab"),
    Gives("NoDefaultTaken", "repeat_text('ab', 1, 1)", SQLITE_TEXT, "AB"),
    Gives("NullBeforeADefault", "quote(repeat_text('ab', NULL))", SQLITE_TEXT,
          "NULL"),
    Fails("KindErrorBeforeADefault", "repeat_text('ab', 'x')",
          "repeat_text: times" + kInt32),
    Fails("NoDefaultOfTheFirst", "repeat_text()",
          "wrong number of arguments to function repeat_text()"),
    Fails("NoneWithoutADefault", "add_days('2024-01-01')",
          "wrong number of arguments to function add_days()"),
    // 6 GiB: the UDF's std::bad_alloc.
    Fails("OutOfMemory", "repeat_text('abc', 2147483647, 0)", "out of memory",
          SQLITE_NOMEM),
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SqliteKindsTest : public SqliteModulesTest,
                        public ::testing::WithParamInterface<Case> {};

TEST_P(SqliteKindsTest, Select) {
  const Case& c = GetParam();
  const Outcome o = Query(db_, "SELECT " + c.expr);
  EXPECT_EQ(o.code, c.code) << o.bytes;
  EXPECT_EQ(o.type, c.type);
  EXPECT_EQ(o.bytes, c.want);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SqliteKindsTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

// Deterministic and innocuous: usable in an index expression, even with an
// untrusted schema.
TEST_F(SqliteModulesTest, UsableInAnIndex) {
  ASSERT_EQ(sqlite3_exec(db_,
                         "PRAGMA trusted_schema = OFF;"
                         "CREATE TABLE t(d TEXT);"
                         "CREATE INDEX noon ON t(at_noon(d));"
                         "INSERT INTO t VALUES ('2024-01-01'), ('2024-01-02');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db_);
  const Outcome o = Query(db_,
                          "SELECT d FROM t INDEXED BY noon"
                          " WHERE at_noon(d) = '2024-01-02 12:00:00'");
  EXPECT_EQ(o.code, SQLITE_ROW) << o.bytes;
  EXPECT_EQ(o.bytes, "2024-01-02");
}

// Each allocation of the call failing in turn is SQLite's out-of-memory
// error, leaks nothing, and leaves a connection that goes on working.
TEST_F(SqliteModulesTest, EachAllocationFailing) {
  const std::string sql = "SELECT repeat_text('ab', 3, 1)";
  for (long k = 1;; ++k) {
    const long live = LiveBlocks();
    FailAllocation(k);
    const Outcome o = Query(db_, sql);
    const long made = StopFailing();
    if (o.code == SQLITE_ROW) {
      EXPECT_EQ(o.bytes, "ABABAB") << "allocation " << k << " failing";
    } else {
      EXPECT_EQ(o.code, SQLITE_NOMEM) << "allocation " << k << " failing";
      EXPECT_EQ(o.bytes, "out of memory");
    }
    EXPECT_EQ(LiveBlocks(), live) << "allocation " << k << " failing";
    if (made < k) {
      EXPECT_GT(k, 1) << "the call allocated nothing";
      break;
    }
  }
  EXPECT_EQ(Query(db_, sql).bytes, "ABABAB");
}

// Lines of text without a line feed, for trim.
const char* const kTrimRows[] = {
    "",
    " ",
    "a",
    "  a b  ",
    "\t\v\f x \f\v\t",
    "\xe2\x82\xac ",
    " \xc3\xa9",
    "\x01 y \x7f",
    "a\tb",
};

// trim in SQLite answers as trim called by the reference host.
TEST_F(SqliteModulesTest, TrimAsTheHostCallsIt) {
  std::string rows, want;
  for (const char* row : kTrimRows) {
    rows += std::string(row) + "\n";
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_, "SELECT trim(?1)", -1, &stmt, nullptr),
              SQLITE_OK);
    sqlite3_bind_text(stmt, 1, row, -1, SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    want += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    want += "\n";
    sqlite3_finalize(stmt);
  }
  const CommandResult r =
      RunCommand(std::string("'") + UDF_HOST + "' --lib '" + TRIM_LIBRARY +
                     "' --function trim --rows",
                 rows);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, want);
}

// json_array_sort's module answers as the reference host calls the
// library, on documents of each size (a BLOB's bytes among them) and each
// form of n and desc that SQLite reads as the host's -n and --desc.
TEST(SqliteJsonArraySortTest, AnswersAsTheHostCallsIt) {
  const char* const module[] = {JSON_ARRAY_SORT_MODULE};
  sqlite3* db = Open(module);
  ASSERT_NE(db, nullptr);
  struct Doc {
    std::string sql, text;
  };
  std::vector<Doc> docs = {{"'{}'", "{}"},
                           {"'not json'", "not json"},
                           {"x'5b5d'", "[]"},
                           {"'[{\"k\":\"b\",\"v\":\"1\"},{\"k\":\"a\"}]'",
                            "[{\"k\":\"b\",\"v\":\"1\"},{\"k\":\"a\"}]"}};
  for (int count : {0, 1, 2, 7, 300}) {
    const std::string text = zelvora::kit::Shuffled(count);
    docs.push_back({"'" + text + "'", text});
  }
  struct Call {
    const char* sql;
    const char* host;
  };
  for (const Call call : {Call{"-1, 0", "-n -1"}, Call{"3, 1", "-n 3 --desc"},
                          Call{"0, 0", "-n 0"}, Call{"'2', 1.0", "-n 2 --desc"},
                          Call{"2.0, '1'", "-n 2 --desc"}}) {
    std::string rows, want;
    for (const Doc& doc : docs) rows += doc.text + '\0';
    const CommandResult r = RunCommand(
        std::string("'") + UDF_HOST + "' --lib '" + JSON_ARRAY_SORT_LIBRARY +
            "' --order k --column v " + call.host + " --rows -z",
        rows);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string got;
    for (const Doc& doc : docs) {
      const std::string sql =
          "SELECT json_array_sort(" + doc.sql + ", 'k', 'v', " + call.sql + ")";
      const Outcome o = Query(db, sql);
      EXPECT_EQ(o.code, SQLITE_ROW) << sql << ": " << o.bytes;
      EXPECT_EQ(o.type, SQLITE_TEXT) << sql;
      got += o.bytes + '\0';
    }
    EXPECT_EQ(got, r.out) << call.sql;
  }
  // A 0 byte of a value reaches SQLite's text.
  const Outcome zero =
      Query(db,
            "SELECT json_array_sort('[{\"k\":\"a\",\"v\":\"x\\u0000y\"}]', 'k',"
            " 'v', -1, 0)");
  EXPECT_EQ(zero.bytes, "x\0y"s);
  sqlite3_close(db);
}

// 16 connections, each on a thread of its own, call a UDF of each module at
// once, each with arguments of its own.
TEST(SqliteModulesThreadsTest, SixteenConnections) {
  constexpr int kThreads = 16, kCalls = 200;
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      sqlite3* db = Open(kModules);
      if (db == nullptr) return;
      for (int i = 0; i < kCalls && failures[t].empty(); ++i) {
        const int n = t * kCalls + i;
        const std::string s = std::to_string(n);
        std::ostringstream want;
        want << s << "|" << s << s << "|" << n % 366 << "|"
             << (n % 2 == 0 ? 1 : 0);
        const Outcome o = Query(
            db, "SELECT trim('  " + s + " ') || '|' || repeat_text('" + s +
                    "', 2, 0) || '|' || days_between('2024-01-01'," +
                    " date_of(datetime(unixepoch('2024-01-01') + 86400 * " +
                    std::to_string(n % 366) + ", 'unixepoch'))) ||" +
                    " '|' || is_even(" + s + ")");
        if (o.bytes != want.str()) failures[t] = o.bytes + " for " + want.str();
      }
      sqlite3_close(db);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failures[t], "") << "thread " << t;
  }
}

}  // namespace
