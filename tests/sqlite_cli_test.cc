// The SQLite extension in the sqlite3 shell: loaded with .load and queried
// over a table of JSON rows, as a user would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "support/udf_test.h"

namespace {

using zelvora::kit::Args;
using zelvora::kit::Call;
using zelvora::tests::CommandResult;
using zelvora::tests::RunCommand;

// Runs script in the sqlite3 shell on an empty in-memory database, after
// loading the extension. -bail stops at the first error.
CommandResult RunSqlite(const std::string& script) {
  // The load line comes first, so with -bail a failed load ends the run before the script's own
  // SQL. The quotes keep a path with spaces one argument of .load.
  return RunCommand(std::string(SQLITE3_COMMAND) + " -bail -batch :memory:",
                    std::string(".load '") + SQLITE_EXTENSION + "'\n" + script);
}

// Row 1 sorts, 2 is rejected, 3 is NULL, 4 is a blob, 5 skips elements.
const char kOrders[] = R"(.nullvalue NULL
CREATE TABLE orders(id INTEGER PRIMARY KEY, doc);
INSERT INTO orders(doc) VALUES
  ('[{"k":"b","v":"2"},{"k":"a","v":"1"},{"k":"c","v":"3"}]'),
  ('{"k":"a","v":"1"}'),
  (NULL),
  (CAST('[{"k":"x","v":"9"},{"k":"w","v":"8"}]' AS BLOB)),
  ('[{"k":"b","v":"x,y"},{"k":"c"},7,{"k":"d","v":4},{"k":"a","v":"1"}]');
)";

struct SqlCase {
  const char* name;
  std::string sql;           // run after kOrders
  int exit_code;             // 1 for an SQL error
  std::string out;           // exact standard output
  std::string err_contains;  // a part of standard error
};

std::string OnRow1(const std::string& calls) {
  return "SELECT " + calls + " FROM orders WHERE id = 1;";
}

// A call with args that fails with a message containing error.
SqlCase Fails(const char* name, const std::string& args,
              const std::string& error) {
  // The select has no FROM, so args must be constants, and its single row fails before the shell
  // prints anything: the expected output is empty.
  return {name, "SELECT json_array_sort(" + args + ");", 1, "", error};
}

// An SQL expression, not the JSON itself: the shell's readfile gives the file as a blob when the
// statement runs. It must stay defined before kSqlCases, whose initializer reads it at program
// start, in order of definition.
const std::string kSample =
    std::string("readfile('") + SAMPLES_DIR + "/orders.json')";

// Row 5 shows how elements are dropped: the one with key c has no v, 7 is no object and d holds a
// number, which leaves a and b and so 1,x,y. In CountForms the six calls take 2, 2, 1, 0, all and
// all of row 1's values; the empty field between two bars is the count of 0. ErrorOnALaterRow
// expects two line feeds, since rows 1 and 2 print empty results before row 3 fails.
const SqlCase kSqlCases[] = {
    {"EveryRow",
     "SELECT id, json_array_sort(doc, 'k', 'v', -1, false) FROM orders;", 0,
     "1|1,2,3\n2|\n3|NULL\n4|8,9\n5|1,x,y\n", ""},
    {"CountAndDesc", OnRow1("json_array_sort(doc, 'k', 'v', 2, true)"), 0,
     "3,2\n", ""},
    {"RejectedIsEmptyText",
     "SELECT typeof(r), length(r) FROM (SELECT json_array_sort(doc, 'k', 'v',"
     " 1, 0) AS r FROM orders WHERE id = 2);",
     0, "text|0\n", ""},
    {"NullInEachArgument",
     "SELECT json_array_sort(NULL, 'k', 'v', 1, 0),"
     " json_array_sort('[]', NULL, 'v', 1, 0),"
     " json_array_sort('[]', 'k', NULL, 1, 0),"
     " json_array_sort('[]', 'k', 'v', NULL, 0),"
     " json_array_sort('[]', 'k', 'v', 1, NULL);",
     0, "NULL|NULL|NULL|NULL|NULL\n", ""},
    {"NullBeatsATypeError",
     "SELECT json_array_sort(5, x'00', 'v', 'abc', NULL);", 0, "NULL\n", ""},
    {"CountForms",
     OnRow1("json_array_sort(doc, 'k', 'v', '2', 0),"
            " json_array_sort(doc, 'k', 'v', 2.0, 0),"
            " json_array_sort(doc, 'k', 'v', ' 1 ', 0),"
            " json_array_sort(doc, 'k', 'v', 0, 0),"
            " json_array_sort(doc, 'k', 'v', 2147483647, 0),"
            " json_array_sort(doc, 'k', 'v', -2147483648, 0)"),
     0, "1,2|1,2|1||1,2,3|1,2,3\n", ""},
    {"TruthForms",
     OnRow1("json_array_sort(doc, 'k', 'v', 1, TRUE),"
            " json_array_sort(doc, 'k', 'v', 1, FALSE),"
            " json_array_sort(doc, 'k', 'v', 1, -2),"
            " json_array_sort(doc, 'k', 'v', 1, 0.5),"
            " json_array_sort(doc, 'k', 'v', 1, 0.0),"
            " json_array_sort(doc, 'k', 'v', 1, '1'),"
            " json_array_sort(doc, 'k', 'v', 1, '0')"),
     0, "3|1|3|3|1|3|1\n", ""},
    {"FieldNamesFromColumns",
     "CREATE TABLE q(o, c); INSERT INTO q VALUES ('k', 'v'), ('v', 'k');"
     " SELECT json_array_sort(doc, o, c, -1, 0) FROM orders, q"
     " WHERE orders.id = 1;",
     0, "1,2,3\na,b,c\n", ""},
    {"SampleByCustomer",
     "SELECT json_array_sort(" + kSample + ", 'customer', 'item', -1, false);",
     0, "desk,chair,lamp,shelf,rug,mirror\n", ""},
    {"SampleLatestThree",
     "SELECT json_array_sort(" + kSample + ", 'placed', 'customer', 3, true);",
     0, "carol,erin,bob\n", ""},

    // Errors: the statement fails with a message that names the argument.
    Fails("TooFewArguments", "'[]', 'k', 'v', 1",
          "wrong number of arguments to function json_array_sort()"),
    Fails("TooManyArguments", "'[]', 'k', 'v', 1, 0, 0",
          "wrong number of arguments to function json_array_sort()"),
    Fails("JsonNumber", "123, 'k', 'v', 1, 0",
          "json_array_sort: json must be text or a blob"),
    Fails("OrderBlob", "'[]', x'6b', 'v', 1, 0",
          "json_array_sort: order must be text"),
    Fails("ColumnNumber", "'[]', 'k', 5, 1, 0",
          "json_array_sort: column must be text"),
    Fails(
        "CountText", "'[]', 'k', 'v', 'abc', 0",
        "json_array_sort: n must be an integer from -2147483648 to 2147483647"),
    Fails("CountFraction", "'[]', 'k', 'v', 1.5, 0",
          "json_array_sort: n must be an integer"),
    Fails("CountBlob", "'[]', 'k', 'v', x'01', 0",
          "json_array_sort: n must be an integer"),
    Fails("CountAbove32Bits", "'[]', 'k', 'v', 2147483648, 0",
          "json_array_sort: n must be an integer"),
    Fails("CountBelow32Bits", "'[]', 'k', 'v', -2147483649, 0",
          "json_array_sort: n must be an integer"),
    Fails("DescWord", "'[]', 'k', 'v', 1, 'yes'",
          "json_array_sort: desc must be a number"),
    Fails("DescBlob", "'[]', 'k', 'v', 1, x'01'",
          "json_array_sort: desc must be a number"),
    {"ErrorOnALaterRow",
     "SELECT json_array_sort('[]', 'k', 'v', CASE id WHEN 3 THEN 'x' ELSE 1"
     " END, 0) FROM orders;",
     1, "\n\n", "json_array_sort: n must be an integer"},
};

void PrintTo(const SqlCase& c, std::ostream* os) { *os << c.name; }

// The instantiation puts Sql/ before this name, so the plain TEST below that reuses it forms a
// suite of its own.
class SqliteCliTest : public ::testing::TestWithParam<SqlCase> {};

TEST_P(SqliteCliTest, Query) {
  const SqlCase& c = GetParam();
  const CommandResult r = RunSqlite(kOrders + c.sql + "\n");
  EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
  EXPECT_EQ(r.out, c.out);
  // An empty err_contains is found at position 0, so this passes by itself for cases that expect
  // no message; the check below covers them.
  EXPECT_NE(r.err.find(c.err_contains), std::string::npos) << r.err;
  if (c.exit_code == 0) {
    EXPECT_EQ(r.err, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Sql, SqliteCliTest, ::testing::ValuesIn(kSqlCases),
                         [](const auto& info) { return info.param.name; });

// A random JSON text: mostly arrays of objects with repeated, missing and
// non-string fields, escapes and commas in values; now and then rejected
// text. Nothing in it decodes to a line feed, so one row is one line.
std::string RandomDoc(std::mt19937& rng) {
  static const char* const kRejected[] = {"", "{}", "[1,", "null",
                                          R"([{"k":"a","v":"1"}] x)"};
  static const char* const kKeys[] = {"a",  "b", "ab",      "B",
                                      "10", "9", "\\u00e9", ""};
  static const char* const kValues[] = {
      "1", "x,y", "", "\\u00e9t\\u00e9", "z", "\\\"q\\\"", "\\ud83d\\ude00"};
  // Used both as elements that are no objects and as values of the extra field x, where the nested
  // array brings a k and a v one level below the object's own.
  static const char* const kOthers[] = {"7", "\"s\"", "null",
                                        R"([{"k":"a","v":"1"}])"};
  // The distribution includes both its ends, hence the size less 1. Taking items by reference
  // keeps it an array, which std::size needs.
  auto pick = [&](auto& items) {
    return items[std::uniform_int_distribution<size_t>(
        0, std::size(items) - 1)(rng)];
  };
  auto chance = [&](int percent) {
    return std::uniform_int_distribution<int>(0, 99)(rng) < percent;
  };
  if (chance(5)) return pick(kRejected);
  std::string doc = "[";
  const int elements = std::uniform_int_distribution<int>(0, 8)(rng);
  for (int e = 0; e < elements; ++e) {
    if (e > 0) doc += ",";
    if (chance(15)) {
      doc += pick(kOthers);
      continue;
    }
    std::vector<std::string> fields;
    if (!chance(5))
      fields.push_back(std::string("\"k\":\"") + pick(kKeys) + "\"");
    if (!chance(5)) {
      fields.push_back(chance(5)
                           ? std::string("\"v\":1")
                           : std::string("\"v\":\"") + pick(kValues) + "\"");
    }
    if (chance(30)) fields.push_back(std::string("\"x\":") + pick(kOthers));
    // The order of fields varies, so v may come before k, or x between them; with every field left
    // out the element is {}.
    std::shuffle(fields.begin(), fields.end(), rng);
    doc += "{";
    for (size_t f = 0; f < fields.size(); ++f) {
      doc += (f > 0 ? "," : "") + fields[f];
    }
    doc += "}";
  }
  return doc + "]";
}

// In an SQLite text literal only the single quote is special, so it's becomes 'it''s' and JSON
// backslashes pass unchanged.
std::string SqlQuote(const std::string& s) {
  std::string q = "'";
  for (char ch : s) q += ch == '\'' ? std::string("''") : std::string(1, ch);
  return q + "'";
}

// The UDF called straight from its own library; rejected text gives "".
std::string CallUdf(const std::string& json, int32_t n, bool desc) {
  Args args{json};
  args.n = n;
  args.desc = desc;
  return Call(args).result.value_or("");
}

// Builds one script of 3000 inserts and a single query, and works out each expected line in this
// process while the script grows. Output lines carry no id, so matching rests on order alone.
TEST(SqliteCliTest, ThousandsOfRowsMatchTheUdf) {
  ASSERT_NE(zelvora::kit::LoadedFunction(), nullptr);

  // The fixed seed repeats the same rows on each run of one build; another standard library may
  // draw others from it, as the distributions and std::shuffle are not fixed by the standard.
  std::mt19937 rng(6);
  std::string script =
      "CREATE TABLE rows(id INTEGER PRIMARY KEY, doc TEXT, n INTEGER, d "
      "INTEGER);\nBEGIN;\n";
  std::vector<std::string> want;
  // The count repeats every 6 rows and the direction every 4, so 12 rows pair each count with both
  // directions: -1 is ascending in row 0 and descending in row 6, where 6 % 4 is 2.
  const int32_t kCounts[] = {-1, 0, 1, 2, 3, 5};
  for (int row = 0; row < 3000; ++row) {
    const std::string doc = RandomDoc(rng);
    const int32_t n = kCounts[row % std::size(kCounts)];
    const bool desc = row % 4 >= 2;
    script += "INSERT INTO rows(doc, n, d) VALUES (" + SqlQuote(doc) + ", " +
              std::to_string(n) + ", " + (desc ? "1" : "0") + ");\n";
    // Pushed in insert order; ids are handed out rising from 1, so ORDER BY id lines the output up
    // with want.
    want.push_back(CallUdf(doc, n, desc));
  }
  script +=
      "COMMIT;\n"
      "SELECT json_array_sort(doc, 'k', 'v', n, d) FROM rows ORDER BY id;\n";
  const CommandResult r = RunSqlite(script);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::istringstream out(r.out);
  std::string line;
  // An empty result still prints its line feed and so takes up one line here. The assertions stop
  // at the first difference, and row + 1 is the row's id.
  for (size_t row = 0; row < want.size(); ++row) {
    ASSERT_TRUE(std::getline(out, line)) << "no result for row " << row + 1;
    ASSERT_EQ(line, want[row]) << "row " << row + 1;
  }
  EXPECT_FALSE(std::getline(out, line)) << "more rows than inserted";
}

}  // namespace
