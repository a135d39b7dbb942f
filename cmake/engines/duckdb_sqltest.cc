// duckdb_sqltest: runs a test file of DuckDB's sqllogictest style in a
// database opened with unsigned extensions allowed, through DuckDB's C API
// (libduckdb.so); it reports each record whose outcome differs, and fails
// if any does.
//
//   duckdb_sqltest FILE.test [NAME=VALUE...]
//   duckdb_sqltest --script FILE.sql [NAME=VALUE...]
//
// Each NAME=VALUE is a setting of the database when it is opened; without
// a threads setting the database runs 2 threads, not DuckDB's one a CPU, so
// that a run takes as long on any machine. With
// --script, the file's statements (each ending with a ';' at the end of a
// line) run one after another, whatever fails, as a client shell runs
// them: each row's first column on a line of its own (NULL as "NULL"), a
// failed statement as "error at line N: MESSAGE" (N its first line, the
// message on one line); the case runner (udf_cases.cc) reads that.
//
// The records, separated by blank lines ("#" starts a comment line):
//
//   statement ok            the SQL succeeds
//   SQL...
//
//   statement error         the SQL fails with a message holding TEXT
//   SQL...
//   ----
//   TEXT
//
//   query TYPES             the SQL's rows, one line each, columns separated
//   SQL...                  by a tab; NULL is "NULL", the empty string
//   ----                    "(empty)"; TYPES (one letter a column: I, T,
//   ROWS...                 B, ...) gives the number of columns
//
// ${NAME} in SQL or TEXT is the environment variable NAME.
#include <duckdb.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Record {
  int line = 0;
  std::string kind;  // "statement ok", "statement error" or "query"
  size_t columns = 0;
  std::string sql;
  std::vector<std::string> expected;
};

// TEXT with each ${NAME} replaced by the environment variable NAME; false
// when one is not set.
bool Substitute(std::string* text) {
  for (size_t at = text->find("${"); at != std::string::npos;
       at = text->find("${", at)) {
    const size_t end = text->find('}', at);
    if (end == std::string::npos) return false;
    const char* value = std::getenv(text->substr(at + 2, end - at - 2).c_str());
    if (value == nullptr) {
      std::cerr << "not set: " << text->substr(at, end - at + 1) << "\n";
      return false;
    }
    text->replace(at, end - at + 1, value);
    at += std::string(value).size();
  }
  return true;
}

// The records of the file, or false on a line that starts none.
bool Parse(std::istream& in, std::vector<Record>* records) {
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    Record r;
    r.line = number;
    if (line == "statement ok" || line == "statement error") {
      r.kind = line;
    } else if (line.rfind("query ", 0) == 0) {
      r.kind = "query";
      r.columns = line.size() - 6;
    } else {
      std::cerr << "line " << number << ": not a record: " << line << "\n";
      return false;
    }
    bool in_result = false;
    while (std::getline(in, line) && !line.empty()) {
      ++number;
      if (line == "----") {
        in_result = true;
      } else if (in_result) {
        r.expected.push_back(line);
      } else {
        r.sql += line + "\n";
      }
    }
    ++number;
    if (!Substitute(&r.sql)) return false;
    for (std::string& e : r.expected) {
      if (!Substitute(&e)) return false;
    }
    records->push_back(std::move(r));
  }
  return true;
}

// The rows of a result as the file writes them.
std::vector<std::string> Rows(duckdb_result* result) {
  std::vector<std::string> rows;
  const idx_t columns = duckdb_column_count(result);
  const idx_t count = duckdb_row_count(result);
  for (idx_t row = 0; row < count; ++row) {
    std::string text;
    for (idx_t col = 0; col < columns; ++col) {
      if (col != 0) text += '\t';
      if (duckdb_value_is_null(result, col, row)) {
        text += "NULL";
        continue;
      }
      // Null for a type that has no text here (a list, a struct).
      char* value = duckdb_value_varchar(result, col, row);
      text += value == nullptr ? "(no text)"
              : *value == '\0' ? "(empty)"
                               : value;
      duckdb_free(value);
    }
    rows.push_back(text);
  }
  return rows;
}

// Runs one record; on a difference, says what it is.
bool Run(duckdb_connection con, const Record& r, const std::string& file) {
  duckdb_result result;
  const bool ok = duckdb_query(con, r.sql.c_str(), &result) == DuckDBSuccess;
  std::string error = ok ? "" : duckdb_result_error(&result);
  std::vector<std::string> rows;
  if (ok && r.kind == "query") {
    if (duckdb_column_count(&result) != r.columns) {
      error = "the query gives " +
              std::to_string(duckdb_column_count(&result)) + " columns";
    }
    rows = Rows(&result);
  }
  duckdb_destroy_result(&result);

  std::ostringstream fault;
  if (r.kind == "statement error") {
    const std::string want = r.expected.empty() ? "" : r.expected[0];
    if (ok) {
      fault << "succeeded, expected an error holding: " << want;
    } else if (error.find(want) == std::string::npos) {
      fault << "error: " << error << "\nexpected an error holding: " << want;
    }
  } else if (!error.empty()) {
    fault << "error: " << error;
  } else if (rows != r.expected) {
    fault << "expected:\n";
    for (const std::string& e : r.expected) fault << e << "\n";
    fault << "got:\n";
    for (const std::string& e : rows) fault << e << "\n";
  }
  if (fault.str().empty()) return true;
  std::cerr << file << ":" << r.line << ": " << r.kind << "\n"
            << r.sql << fault.str() << "\n";
  return false;
}

// Runs each statement of the script; false if it cannot be read.
bool RunScript(duckdb_connection con, const char* path) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line, sql;
  int number = 0, first = 0;
  while (std::getline(in, line)) {
    ++number;
    if (sql.empty()) first = number;
    sql += line + "\n";
    if (line.empty() || line.back() != ';') continue;
    duckdb_result result;
    if (duckdb_query(con, sql.c_str(), &result) == DuckDBSuccess) {
      const idx_t count = duckdb_row_count(&result);
      for (idx_t row = 0; row < count; ++row) {
        char* value = duckdb_value_varchar(&result, 0, row);
        std::cout << (value == nullptr ? "NULL" : value) << "\n";
        duckdb_free(value);
      }
    } else {
      std::string error = duckdb_result_error(&result);
      for (char& c : error) c = c == '\n' ? ' ' : c;
      std::cout << "error at line " << first << ": " << error << "\n";
    }
    duckdb_destroy_result(&result);
    sql.clear();
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool script = argc > 2 && std::string(argv[1]) == "--script";
  if (script) {
    --argc;
    ++argv;
  }
  if (argc < 2) {
    std::cerr << "usage: duckdb_sqltest [--script] FILE [NAME=VALUE...]\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  std::vector<Record> records;
  if (!in || (!script && !Parse(in, &records))) {
    std::cerr << "duckdb_sqltest: cannot read " << argv[1] << "\n";
    return 2;
  }

  duckdb_config config;
  duckdb_database db;
  duckdb_connection con;
  char* error = nullptr;
  bool configured = duckdb_create_config(&config) == DuckDBSuccess &&
                    duckdb_set_config(config, "allow_unsigned_extensions",
                                      "true") == DuckDBSuccess &&
                    duckdb_set_config(config, "threads", "2") == DuckDBSuccess;
  for (int i = 2; i < argc && configured; ++i) {
    const std::string setting = argv[i];
    const size_t eq = setting.find('=');
    configured =
        eq != std::string::npos &&
        duckdb_set_config(config, setting.substr(0, eq).c_str(),
                          setting.substr(eq + 1).c_str()) == DuckDBSuccess;
  }
  if (!configured ||
      duckdb_open_ext(nullptr, &db, config, &error) != DuckDBSuccess) {
    std::cerr << "duckdb_sqltest: cannot open a database: "
              << (error ? error : "") << "\n";
    return 1;
  }
  duckdb_destroy_config(&config);
  if (duckdb_connect(db, &con) != DuckDBSuccess) {
    std::cerr << "duckdb_sqltest: cannot connect\n";
    return 1;
  }
  if (script) {
    const bool read = RunScript(con, argv[1]);
    duckdb_disconnect(&con);
    duckdb_close(&db);
    return read ? 0 : 2;
  }
  int failed = 0;
  for (const Record& r : records) {
    if (!Run(con, r, argv[1])) ++failed;
  }
  duckdb_disconnect(&con);
  duckdb_close(&db);
  std::cout << argv[1] << ": " << records.size() - failed << " of "
            << records.size() << " records as expected ("
            << duckdb_library_version() << ")\n";
  return failed == 0 ? 0 : 1;
}
