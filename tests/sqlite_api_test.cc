// The SQLite extension loaded by a program through SQLite's C API: bound
// values of each storage class, the registration flags, errors and memory
// exhaustion.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "support/case.h"
#include "support/failing_allocator.h"

namespace {

using namespace std::string_literals;
using zelvora::kit::FailAllocation;
using zelvora::kit::LiveBlocks;
using zelvora::kit::StopFailing;

// One statement's outcome: the step's result code, and the first column's
// storage class and bytes, or the connection's error message.
struct Outcome {
  int code;
  int type;
  std::string bytes;
  std::string error;
};

class SqliteApiTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(":memory:"); }
  void TearDown() override { sqlite3_close(db_); }

  // Opens a fresh connection and loads the extension into it, by file name
  // alone as any program would.
  void Open(const char* path) {
    sqlite3_close(db_);
    ASSERT_EQ(sqlite3_open(path, &db_), SQLITE_OK);
    ASSERT_EQ(sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1,
                                nullptr),
              SQLITE_OK);
    char* error = nullptr;
    const int rc =
        sqlite3_load_extension(db_, SQLITE_EXTENSION, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error != nullptr ? error : "");
    sqlite3_free(error);
  }

  void Exec(const std::string& sql) {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error),
              SQLITE_OK)
        << sql << ": " << (error != nullptr ? error : "");
    sqlite3_free(error);
  }

  // Runs sql with ?1 bound by bind (when given) and returns its first row.
  template <typename Bind>
  Outcome Query(const std::string& sql, Bind bind) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      return {SQLITE_ERROR, SQLITE_NULL, "", sqlite3_errmsg(db_)};
    }
    bind(stmt);
    Outcome o{sqlite3_step(stmt), SQLITE_NULL, "", ""};
    if (o.code == SQLITE_ROW) {
      // Text is read as UTF-8, whatever the database's encoding.
      o.type = sqlite3_column_type(stmt, 0);
      const void* data = o.type == SQLITE_TEXT ? sqlite3_column_text(stmt, 0)
                                               : sqlite3_column_blob(stmt, 0);
      o.bytes.assign(static_cast<const char*>(data),
                     sqlite3_column_bytes(stmt, 0));
    } else {
      o.error = sqlite3_errmsg(db_);
    }
    sqlite3_finalize(stmt);
    return o;
  }
  Outcome Query(const std::string& sql) {
    return Query(sql, [](sqlite3_stmt*) {});
  }

  sqlite3* db_ = nullptr;
};

// A json argument bound as text or as a blob.
struct BoundCase {
  const char* name;
  std::string json;
  bool blob;
  std::string want;  // always text
};

const BoundCase kBoundCases[] = {
    {"Text", R"([{"k":"b","v":"2"},{"k":"a","v":"1"}])", false, "1,2"},
    {"Blob", R"([{"k":"b","v":"2"},{"k":"a","v":"1"}])", true, "1,2"},
    {"EmptyText", "", false, ""},
    {"EmptyBlob", "", true, ""},
    {"EscapedNulStaysInResult", R"([{"k":"a","v":"x\u0000y"}])", false,
     "x\0y"s},
    {"RawNulInBlobIsRejected", "[{\"k\":\"a\",\"v\":\"\0\"}]"s, true, ""},
    {"InvalidUtf8InBlobIsRejected", "[{\"k\":\"a\",\"v\":\"\xff\"}]", true, ""},
    {"MultiByteUtf8", "[{\"k\":\"a\",\"v\":\"\xe2\x82\xac\"}]", false,
     "\xe2\x82\xac"},
};

void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }

class SqliteBoundTest : public SqliteApiTest,
                        public ::testing::WithParamInterface<BoundCase> {};

TEST_P(SqliteBoundTest, Json) {
  const BoundCase& c = GetParam();
  const Outcome o = Query(
      "SELECT json_array_sort(?1, 'k', 'v', -1, 0)", [&](sqlite3_stmt* s) {
        const int size = static_cast<int>(c.json.size());
        ASSERT_EQ(
            c.blob
                ? sqlite3_bind_blob(s, 1, c.json.data(), size, SQLITE_STATIC)
                : sqlite3_bind_text(s, 1, c.json.data(), size, SQLITE_STATIC),
            SQLITE_OK);
      });
  ASSERT_EQ(o.code, SQLITE_ROW) << o.error;
  EXPECT_EQ(o.type, SQLITE_TEXT);
  EXPECT_EQ(o.bytes, c.want);
}

INSTANTIATE_TEST_SUITE_P(Bound, SqliteBoundTest,
                         ::testing::ValuesIn(kBoundCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(SqliteApiTest, LoadsByItsEntryPointName) {
  char* error = nullptr;
  EXPECT_EQ(sqlite3_load_extension(db_, SQLITE_EXTENSION,
                                   "sqlite3_jsonarraysortsqlite_init", &error),
            SQLITE_OK)
      << (error != nullptr ? error : "");
  sqlite3_free(error);
}

// SQLite hands a UTF-16 database's text to the function as UTF-8.
TEST_F(SqliteApiTest, Utf16Database) {
  Exec(
      "PRAGMA encoding = 'UTF-16le';"
      "CREATE TABLE t(doc TEXT, field TEXT);"
      "INSERT INTO t VALUES ('[{\"cl\xc3\xa9\":\"b\",\"v\":\"2\"},"
      "{\"cl\xc3\xa9\":\"a\",\"v\":\"\xc3\xa9\"}]', 'cl\xc3\xa9');");
  const Outcome o =
      Query("SELECT json_array_sort(doc, field, 'v', -1, 0) FROM t");
  ASSERT_EQ(o.code, SQLITE_ROW) << o.error;
  EXPECT_EQ(o.bytes, "\xc3\xa9,2");
}

// Deterministic and innocuous: usable in an index expression, even with an
// untrusted schema.
TEST_F(SqliteApiTest, UsableInAnIndex) {
  Exec(
      "PRAGMA trusted_schema = OFF;"
      "CREATE TABLE t(doc TEXT);"
      "CREATE INDEX first_v ON t(json_array_sort(doc, 'k', 'v', 1, 0));"
      "INSERT INTO t VALUES ('[{\"k\":\"b\",\"v\":\"2\"},"
      "{\"k\":\"a\",\"v\":\"1\"}]'), ('[{\"k\":\"a\",\"v\":\"3\"}]');");
  const Outcome o = Query(
      "SELECT count(*) FROM t INDEXED BY first_v"
      " WHERE json_array_sort(doc, 'k', 'v', 1, 0) = '3'");
  ASSERT_EQ(o.code, SQLITE_ROW) << o.error;
  EXPECT_EQ(o.bytes, "1");
}

TEST_F(SqliteApiTest, BadArgumentIsAnSqlError) {
  const Outcome o = Query("SELECT json_array_sort('[]', x'6b', 'v', 1, 0)");
  EXPECT_EQ(o.code, SQLITE_ERROR);
  EXPECT_EQ(o.error, "json_array_sort: order must be text");
}

// Each allocation of the function failing in turn is SQLite's
// out-of-memory error, never a short or empty answer, leaks nothing, and
// leaves a connection that goes on working. SQLite itself allocates with
// malloc, so only the extension's C++ code meets the failures.
TEST_F(SqliteApiTest, OutOfMemory) {
  const std::string json = zelvora::kit::Shuffled(300);
  const std::string sql =
      "SELECT json_array_sort('" + json + "', 'k', 'v', -1, 1)";
  const Outcome full = Query(sql);
  ASSERT_EQ(full.code, SQLITE_ROW) << full.error;
  // Until the k-th allocation is past the call's last.
  for (long k = 1;; ++k) {
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr),
              SQLITE_OK);
    const long live = LiveBlocks();
    FailAllocation(k);
    const int code = sqlite3_step(stmt);
    const long made = StopFailing();
    if (code == SQLITE_ROW) {
      EXPECT_EQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                full.bytes)
          << "allocation " << k << " failing";
    } else {
      EXPECT_EQ(code, SQLITE_NOMEM) << "allocation " << k << " failing";
      EXPECT_STREQ(sqlite3_errmsg(db_), "out of memory");
    }
    sqlite3_finalize(stmt);
    EXPECT_EQ(LiveBlocks(), live) << "allocation " << k << " failing";
    if (made < k) {
      EXPECT_EQ(code, SQLITE_ROW);
      EXPECT_GT(k, 1) << "the function allocated nothing";
      break;
    }
  }
  const Outcome o = Query(sql);
  ASSERT_EQ(o.code, SQLITE_ROW) << o.error;
  EXPECT_EQ(o.bytes, full.bytes);
}

}  // namespace
