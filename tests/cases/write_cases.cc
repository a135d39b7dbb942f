// Writes the rows of the case tables (tests/cases) that are plain calls of
// json_array_sort as a case file (docs/sdk.md, "Testing a UDF in every
// engine"), which zelvora_add_udf_tests() runs in the host and in each
// engine's module:
//
//   write_cases FILE
//
// Left out: a row whose result depends on simdjson's kernel, and a row of
// more than 128 KiB, as the fuzzer's seeds leave them out, which would make
// every engine's script megabytes long. A row whose value an engine's text
// type cannot hold gets that engine's error, with the reason.
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>

#include "cases/cases.h"

namespace {

const size_t kLongest = size_t{128} << 10;

// Whether text is well-formed UTF-8 (no overlong form, no surrogate, at
// most U+10FFFF), and, when printable, holds no control byte: it can then
// stand in a case file's line as it is.
bool Utf8(const std::string& text, bool printable) {
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = text[i];
    if (c < 0x80) {
      if (printable && (c < 0x20 || c == 0x7f)) return false;
      continue;
    }
    const int more = c >= 0xf0 && c < 0xf5   ? 3
                     : c >= 0xe0 && c < 0xf0 ? 2
                     : c >= 0xc2 && c < 0xe0 ? 1
                                             : -1;
    if (more < 0 || i + more >= text.size()) return false;
    const unsigned char next = text[i + 1];
    if ((c == 0xe0 && next < 0xa0) || (c == 0xed && next >= 0xa0) ||
        (c == 0xf0 && next < 0x90) || (c == 0xf4 && next >= 0x90)) {
      return false;
    }
    for (int k = 1; k <= more; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80)
        return false;
    }
    i += more;
  }
  return true;
}

bool Plain(const std::string& text) { return Utf8(text, true); }

// Whether PostgreSQL's text holds it: UTF-8 with no 0 byte.
bool PostgresText(const std::string& text) {
  return Utf8(text, false) && text.find('\0') == std::string::npos;
}

// The case file's form of bytes: x'HEX'.
std::string Hex(const std::string& bytes) {
  std::ostringstream hex;
  hex << "x'" << std::hex << std::setfill('0');
  for (unsigned char c : bytes) hex << std::setw(2) << int{c};
  return hex.str() + "'";
}

std::string Literal(const std::string& text) {
  if (!Plain(text)) return Hex(text);
  std::string quoted = "'";
  for (char c : text)
    quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

// The result line of a text: as it is, unless it is empty or a word of the
// format's own, or not plain.
std::string ResultLine(const std::string& text) {
  if (text.empty()) return "(empty)";
  if (!Plain(text) || text == "NULL" || text == "error" ||
      text.rfind("error: ", 0) == 0 || text.rfind("x'", 0) == 0) {
    return Hex(text);
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_cases FILE\n");
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << "# The case tables' plain calls of json_array_sort, written by\n"
         "# tests/cases/write_cases.cc: do not edit.\n";
  int written = 0, kernel = 0, too_long = 0;
  for (const zelvora::cases::Family& family : zelvora::cases::AllFamilies()) {
    for (const zelvora::kit::Case& row : family.rows()) {
      const zelvora::kit::Args& a = row.args;
      if (row.portable) {
        ++kernel;
        continue;
      }
      if (a.json.size() + a.order.size() + a.column.size() > kLongest) {
        ++too_long;
        continue;
      }
      // Rejected text gives the empty text in every engine.
      const std::string want = row.want ? *row.want : "";
      out << "\n# " << family.name << "." << row.name << "\n"
          << "json_array_sort(" << Literal(a.json) << ", " << Literal(a.order)
          << ", " << Literal(a.column) << ", " << a.n << ", "
          << (a.desc ? "true" : "false") << ")\n----\n"
          << ResultLine(want) << "\n";
      // DuckDB's VARCHAR holds any UTF-8; PostgreSQL's text no 0 byte
      // either. A result is no worse formed than the document.
      const bool utf8 =
          Utf8(a.json, false) && Utf8(a.order, false) && Utf8(a.column, false);
      if (!utf8 || !PostgresText(a.json) || !PostgresText(a.order) ||
          !PostgresText(a.column) || !PostgresText(want)) {
        out << "# PostgreSQL's text holds UTF-8 without a 0 byte\n"
               "[postgresql] error\n";
      }
      if (!utf8) {
        out << "# DuckDB's VARCHAR holds UTF-8\n[duckdb] error\n";
      }
      ++written;
    }
  }
  if (!out.flush()) {
    std::fprintf(stderr, "write_cases: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf(
      "%d cases in %s; left out: %d rows of a kernel's own, %d rows "
      "longer than 128 KiB\n",
      written, argv[1], kernel, too_long);
  return 0;
}
