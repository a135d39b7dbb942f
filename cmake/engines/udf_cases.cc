// zelvora_udf_cases: runs a UDF's case files (docs/sdk.md, "Testing a UDF
// in every engine") against the reference host, and writes and checks the
// SQL that runs them in an engine's own client.
//
//   zelvora_udf_cases host SIGNATURES HOST LIB CASES...
//       calls each case in zelvora-udf-host and checks its answer
//   zelvora_udf_cases script ENGINE SIGNATURES MODULE CASES...
//       writes to standard output one client script of all the cases
//       (ENGINE: sqlite, postgresql, mariadb, duckdb; MODULE is loaded by
//       the script where the engine loads by path, else ignored)
//   zelvora_udf_cases check ENGINE SIGNATURES OUTPUT CASES...
//       checks the client's OUTPUT (its standard output and error) of
//       that script
//
// The environment's SQL_NAMES (",FUNCTION=NAME...") names the functions
// that the engine calls by another name.
//
// Each case that differs is printed as FILE:LINE: [ENGINE] CALL: wanted
// ..., came ...; exit 0 when none differs, 1 when one does, 2 on a usage
// error or a case file that does not parse.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Signature {
  std::string result;
  std::vector<std::string> args;
};

// A literal of a call: a string (from '...' or x'...'), a number, a truth
// value or NULL, with the text it was written as.
struct Literal {
  enum Kind { kString, kBytes, kNumber, kBool, kNull } kind;
  std::string text;  // the value: the string's bytes, or the token
};

// What a call must give: NULL, an error (whose message holds the fragment,
// when one is given) or a value's text.
struct Expected {
  enum Kind { kNull, kError, kValue } kind = kValue;
  std::string text;  // the fragment or the value
};

struct Case {
  std::string file;
  int line = 0;
  std::string call;  // as written
  std::string function;
  std::vector<Literal> args;
  Expected want;
  std::map<std::string, Expected> want_in;  // "[engine] result" lines
};

// What an engine gave for a case.
struct Outcome {
  enum Kind { kMissing, kNull, kError, kValue } kind = kMissing;
  std::string text;  // the message or the value
};

bool Fail(const std::string& message) {
  std::cerr << "zelvora_udf_cases: " << message << "\n";
  return false;
}

std::vector<std::string> Split(const std::string& line, char sep) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, sep)) fields.push_back(field);
  return fields;
}

// The signatures file: a line a function, its name, its result's kind and
// its arguments' kinds, separated by tabs.
bool ReadSignatures(const std::string& path,
                    std::map<std::string, Signature>* out) {
  std::ifstream in(path);
  if (!in) return Fail("cannot read " + path);
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> fields = Split(line, '\t');
    if (fields.size() < 2) continue;
    Signature& s = (*out)[fields[0]];
    s.result = fields[1];
    s.args.assign(fields.begin() + 2, fields.end());
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool FromHex(const std::string& hex, std::string* bytes) {
  if (hex.size() % 2 != 0) return false;
  bytes->clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes->push_back(static_cast<char>(high * 16 + low));
  }
  return true;
}

std::string ToHex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

// A quoted string from text[*at] (the opening quote), '' for a quote.
bool Quoted(const std::string& text, size_t* at, std::string* value) {
  value->clear();
  for (size_t i = *at + 1; i < text.size(); ++i) {
    if (text[i] != '\'') {
      value->push_back(text[i]);
    } else if (i + 1 < text.size() && text[i + 1] == '\'') {
      value->push_back('\'');
      ++i;
    } else {
      *at = i + 1;
      return true;
    }
  }
  return false;
}

bool ParseLiteral(const std::string& text, size_t* at, Literal* lit) {
  const size_t start = *at;
  if (text[start] == '\'') {
    lit->kind = Literal::kString;
    return Quoted(text, at, &lit->text);
  }
  if ((text[start] == 'x' || text[start] == 'X') && start + 1 < text.size() &&
      text[start + 1] == '\'') {
    std::string hex;
    ++*at;
    lit->kind = Literal::kBytes;
    return Quoted(text, at, &hex) && FromHex(hex, &lit->text);
  }
  size_t end = start;
  while (end < text.size() && text[end] != ',' && text[end] != ')' &&
         text[end] != ' ') {
    ++end;
  }
  lit->text = text.substr(start, end - start);
  *at = end;
  std::string lower;
  for (char c : lit->text) lower += static_cast<char>(std::tolower(c));
  if (lower == "null") {
    lit->kind = Literal::kNull;
  } else if (lower == "true" || lower == "false") {
    lit->kind = Literal::kBool;
    lit->text = lower;
  } else {
    static const std::regex kNumber(R"([-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?)");
    lit->kind = Literal::kNumber;
    return std::regex_match(lit->text, kNumber);
  }
  return true;
}

// NAME(LITERAL, ...), blanks allowed around each part.
bool ParseCall(Case* c) {
  const std::string& text = c->call;
  const size_t open = text.find('(');
  if (open == std::string::npos || text.back() != ')') return false;
  c->function = text.substr(0, open);
  while (!c->function.empty() && c->function.back() == ' ') {
    c->function.pop_back();
  }
  size_t at = open + 1;
  auto blanks = [&] {
    while (at < text.size() && text[at] == ' ') ++at;
  };
  blanks();
  if (text[at] == ')') return at + 1 == text.size();
  for (;;) {
    Literal lit;
    blanks();
    if (at >= text.size() || !ParseLiteral(text, &at, &lit)) return false;
    c->args.push_back(lit);
    blanks();
    if (at >= text.size()) return false;
    if (text[at] == ')') return at + 1 == text.size();
    if (text[at] != ',') return false;
    ++at;
  }
}

bool ParseExpected(const std::string& line, Expected* e) {
  if (line == "NULL") {
    e->kind = Expected::kNull;
  } else if (line == "error") {
    e->kind = Expected::kError;
  } else if (line.rfind("error: ", 0) == 0) {
    e->kind = Expected::kError;
    e->text = line.substr(7);
  } else if (line == "(empty)") {
    e->text.clear();
  } else if (line.size() >= 3 && line.rfind("x'", 0) == 0 &&
             line.back() == '\'') {
    return FromHex(line.substr(2, line.size() - 3), &e->text);
  } else {
    e->text = line;
  }
  return true;
}

// The cases of a file: a call on one line, "----", the result, then
// "[ENGINE] RESULT" lines for the engines that differ; blank lines between
// cases, "#" lines are comments.
bool ReadCases(const std::string& path, std::vector<Case>* cases) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("cannot read " + path);
  std::string line;
  int number = 0;
  auto bad = [&](const std::string& what) {
    return Fail(path + ":" + std::to_string(number) + ": " + what);
  };
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    Case c;
    c.file = path;
    c.line = number;
    c.call = line;
    if (!ParseCall(&c)) return bad("not a call: " + line);
    if (!std::getline(in, line) || (++number, line != "----")) {
      return bad("a call is followed by ----");
    }
    if (!std::getline(in, line) || (++number, !ParseExpected(line, &c.want))) {
      return bad("no result after ----");
    }
    while (std::getline(in, line) && !line.empty()) {
      ++number;
      if (line[0] == '#') continue;
      const size_t close = line.find("] ");
      Expected e;
      if (line[0] != '[' || close == std::string::npos ||
          !ParseExpected(line.substr(close + 2), &e)) {
        return bad("not an engine's result: " + line);
      }
      c.want_in[line.substr(1, close - 1)] = e;
    }
    ++number;
    cases->push_back(std::move(c));
  }
  return true;
}

bool ReadAllCases(char** files, int count, std::vector<Case>* cases) {
  for (int i = 0; i < count; ++i) {
    if (!ReadCases(files[i], cases)) return false;
  }
  return true;
}

// ---- Comparing

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(c));
  return s;
}

// A timestamp's text without what engines add: a 'T', a UTC offset of
// zero, a fraction's trailing zeros.
std::string PlainTimestamp(std::string t) {
  if (t.size() > 10 && t[10] == 'T') t[10] = ' ';
  for (const char* zone : {"+00:00", "+00"}) {
    const size_t n = std::strlen(zone);
    if (t.size() > n && t.compare(t.size() - n, n, zone) == 0) {
      t.resize(t.size() - n);
    }
  }
  if (t.find('.') != std::string::npos) {
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
  }
  return t;
}

// Whether an engine's text of a value is the expected one, as values of
// the result's kind.
bool SameValue(const std::string& kind, const std::string& want,
               const std::string& came) {
  if (kind == "int32" || kind == "int64") {
    char* end1 = nullptr;
    char* end2 = nullptr;
    errno = 0;
    const long long a = std::strtoll(want.c_str(), &end1, 10);
    const long long b = std::strtoll(came.c_str(), &end2, 10);
    return errno == 0 && !want.empty() && !came.empty() && *end1 == '\0' &&
           *end2 == '\0' && a == b;
  }
  if (kind == "double") {
    char* end1 = nullptr;
    char* end2 = nullptr;
    const double a = std::strtod(want.c_str(), &end1);
    const double b = std::strtod(came.c_str(), &end2);
    return !want.empty() && !came.empty() && *end1 == '\0' && *end2 == '\0' &&
           (a == b || (std::isnan(a) && std::isnan(b)));
  }
  if (kind == "bool") {
    auto truth = [](const std::string& s) {
      const std::string l = Lower(s);
      return l == "1" || l == "t" || l == "true"    ? 1
             : l == "0" || l == "f" || l == "false" ? 0
                                                    : -1;
    };
    return truth(want) >= 0 && truth(want) == truth(came);
  }
  if (kind == "timestamp") return PlainTimestamp(want) == PlainTimestamp(came);
  return want == came;
}

// The text of a value for a message: bytes outside printable ASCII as \xNN,
// a long one cut short.
std::string Shown(const std::string& text) {
  std::string shown;
  for (unsigned char c : text) {
    if (shown.size() > 200) return shown + "...";
    if (c >= 0x20 && c < 0x7f) {
      shown += static_cast<char>(c);
    } else {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      shown += buf;
    }
  }
  return shown;
}

std::string Describe(const Expected& e) {
  if (e.kind == Expected::kNull) return "NULL";
  if (e.kind == Expected::kError) {
    return e.text.empty() ? "an error" : "an error holding '" + e.text + "'";
  }
  return "'" + Shown(e.text) + "'";
}

std::string Describe(const Outcome& o) {
  switch (o.kind) {
    case Outcome::kMissing:
      return "no answer";
    case Outcome::kNull:
      return "NULL";
    case Outcome::kError:
      return "an error: " + Shown(o.text);
    case Outcome::kValue:
      break;
  }
  return "'" + Shown(o.text) + "'";
}

// Checks each case's outcome in engine; prints the differences and a line
// of totals. Cases of a function without a signature fail.
bool Report(const std::string& engine,
            const std::map<std::string, Signature>& signatures,
            const std::vector<Case>& cases,
            const std::vector<Outcome>& outcomes) {
  int failed = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const auto found = c.want_in.find(engine);
    const Expected& want = found != c.want_in.end() ? found->second : c.want;
    const Outcome& came = outcomes[i];
    const auto signature = signatures.find(c.function);
    bool same = false;
    if (signature == signatures.end()) {
      same = false;
    } else if (want.kind == Expected::kNull) {
      same = came.kind == Outcome::kNull;
    } else if (want.kind == Expected::kError) {
      same = came.kind == Outcome::kError &&
             Lower(came.text).find(Lower(want.text)) != std::string::npos;
    } else {
      same = came.kind == Outcome::kValue &&
             SameValue(signature->second.result, want.text, came.text);
    }
    if (same) continue;
    ++failed;
    std::cout << c.file << ":" << c.line << ": [" << engine << "] "
              << Shown(c.call) << ": wanted " << Describe(want) << ", came "
              << (signature == signatures.end()
                      ? "no signature of " + c.function
                      : Describe(came))
              << "\n";
  }
  std::cout << engine << ": " << cases.size() - failed << " of " << cases.size()
            << " cases as expected\n";
  return failed == 0;
}

// ---- The host

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs argv with standard input from in_path (or /dev/null) and its output
// into out_path and err_path; its exit status, or -1.
int Run(const std::vector<std::string>& argv, const std::string& in_path,
        const std::string& out_path, const std::string& err_path) {
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int in =
        open(in_path.empty() ? "/dev/null" : in_path.c_str(), O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The host's command for a case: --function NAME ARG..., or
// json_array_sort's options with its document on standard input.
std::vector<std::string> HostCommand(const std::string& host,
                                     const std::string& lib, const Case& c,
                                     const std::string& doc_path) {
  std::vector<std::string> argv = {host, "--lib", lib};
  if (c.function == "json_array_sort" && c.args.size() == 5) {
    std::ofstream(doc_path, std::ios::binary) << c.args[0].text;
    argv.insert(argv.end(), {"--order", c.args[1].text, "--column",
                             c.args[2].text, "-n", c.args[3].text});
    const std::string desc = c.args[4].text;
    if (desc != "false" && desc != "0") argv.push_back("--desc");
    argv.push_back(doc_path);
    return argv;
  }
  argv.insert(argv.end(), {"--function", c.function});
  if (!c.args.empty()) argv.push_back("--");
  for (const Literal& a : c.args) argv.push_back(a.text);
  return argv;
}

// One host process a case: a failing call ends the host's run, so cases
// cannot share one. A case with a NULL argument is not called: every
// engine gives NULL for it without calling the function, and the host
// takes no NULL.
int RunHost(const std::map<std::string, Signature>& signatures,
            const std::string& host, const std::string& lib,
            const std::vector<Case>& cases) {
  char dir_template[] = "/tmp/zelvora_udf_cases.XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (dir == nullptr) return Fail("cannot make a temporary directory"), 2;
  const std::string doc = std::string(dir) + "/doc", out = doc + ".out",
                    err = doc + ".err";
  std::vector<Outcome> outcomes(cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    bool null_argument = false;
    for (const Literal& a : c.args) null_argument |= a.kind == Literal::kNull;
    if (null_argument) {
      outcomes[i].kind = Outcome::kNull;
      continue;
    }
    const int status = Run(HostCommand(host, lib, c, doc), "", out, err);
    std::string text = ReadFile(status == 0 ? out : err);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    outcomes[i].kind = status == 0 ? Outcome::kValue : Outcome::kError;
    outcomes[i].text = status == 0 || status == 1 || status == 2
                           ? text
                           : "exit " + std::to_string(status) + ": " + text;
  }
  for (const std::string& path : {doc, out, err}) unlink(path.c_str());
  rmdir(dir);
  return Report("host", signatures, cases, outcomes) ? 0 : 1;
}

// ---- The engines' scripts

std::string SqlString(const std::string& text) {
  std::string quoted = "'";
  for (char c : text)
    quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

// A literal in the engine's SQL; bytes that need not be text as the
// engine's byte string, taken by the modules as a string's bytes.
std::string SqlLiteral(const std::string& engine, const Literal& lit) {
  if (lit.kind == Literal::kString) return SqlString(lit.text);
  if (lit.kind != Literal::kBytes) return lit.text;
  const std::string hex = ToHex(lit.text);
  if (engine == "postgresql") {
    return "convert_from('\\x" + hex + "'::bytea, 'UTF8')";
  }
  if (engine == "duckdb") return "decode(from_hex('" + hex + "'))";
  if (engine == "sqlite") return "CAST(x'" + hex + "' AS TEXT)";
  return "x'" + hex + "'";
}

// The SQL of a value x of the kind as text that reads back as the same
// value: a string's bytes in hex, a double with every digit.
std::string AsText(const std::string& engine, const std::string& kind) {
  if (kind == "string") {
    return engine == "postgresql" ? "encode(convert_to(x, 'UTF8'), 'hex')"
                                  : "hex(x)";
  }
  if (engine == "sqlite") {
    return kind == "double" ? "printf('%!.17g', x)" : "CAST(x AS TEXT)";
  }
  if (engine == "mariadb") return "CAST(x AS CHAR)";
  return engine == "postgresql" ? "CAST(x AS text)" : "CAST(x AS VARCHAR)";
}

// The lines that open an engine's script.
std::vector<std::string> Preamble(const std::string& engine,
                                  const std::string& module) {
  if (engine == "sqlite") return {".load \"" + module + "\""};
  if (engine == "duckdb") return {"LOAD " + SqlString(module) + ";"};
  if (engine == "postgresql") return {"SET TimeZone = 'UTC';"};
  return {"SET sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES');"};
}

// The function's name in the engine's SQL (SQL_NAMES).
std::string SqlName(const std::string& function) {
  const char* names = std::getenv("SQL_NAMES");
  for (const std::string& pair : Split(names ? names : "", ',')) {
    const size_t eq = pair.find('=');
    if (eq != std::string::npos && pair.compare(0, eq, function) == 0 &&
        eq == function.size()) {
      return pair.substr(eq + 1);
    }
  }
  return function;
}

// Case i as one statement, whose row is "@i N" for NULL or "@i V" and the
// value's text.
std::string Statement(const std::string& engine, size_t i, const Case& c,
                      const std::string& kind) {
  // PostgreSQL reads some names (trim) as its own grammar unless qualified.
  std::string call =
      (engine == "postgresql" ? "public." : "") + SqlName(c.function) + "(";
  for (size_t a = 0; a < c.args.size(); ++a) {
    call += (a == 0 ? "" : ", ") + SqlLiteral(engine, c.args[a]);
  }
  call += ")";
  const std::string tag = "'@" + std::to_string(i) + " '";
  const std::string text = AsText(engine, kind);
  if (engine == "mariadb") {
    return "SELECT CONCAT(" + tag + ", IF(x IS NULL, 'N', CONCAT('V', " + text +
           "))) FROM (SELECT " + call + " AS x) AS t;";
  }
  return "SELECT " + tag + " || CASE WHEN x IS NULL THEN 'N' ELSE 'V' || " +
         text + " END FROM (SELECT " + call + " AS x) AS t;";
}

std::string ResultKind(const std::map<std::string, Signature>& signatures,
                       const std::string& function) {
  const auto found = signatures.find(function);
  return found == signatures.end() ? "string" : found->second.result;
}

// The script, with the first and last line of each case's statement.
std::string Script(const std::string& engine, const std::string& module,
                   const std::map<std::string, Signature>& signatures,
                   const std::vector<Case>& cases,
                   std::vector<std::pair<int, int>>* lines) {
  std::string script;
  int line = 0;
  for (const std::string& l : Preamble(engine, module)) {
    script += l + "\n";
    ++line;
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string s = Statement(engine, i, cases[i],
                                    ResultKind(signatures, cases[i].function));
    const int first = line + 1;
    for (char ch : s) line += ch == '\n';
    ++line;
    lines->push_back({first, line});
    script += s + "\n";
  }
  return script;
}

// The script line and the message of the engine's client's line for a
// failed statement, or 0:
//   sqlite      Parse error near line N: MESSAGE (or Runtime error)
//   postgresql  psql:FILE:N: ERROR:  MESSAGE
//   mariadb     ERROR CODE (STATE) at line N: MESSAGE
//   duckdb      error at line N: MESSAGE (duckdb_sqltest --script)
int ErrorLine(const std::string& engine, const std::string& line,
              std::string* message) {
  size_t number = std::string::npos;
  if (engine == "sqlite") {
    for (const char* start :
         {"Parse error near line ", "Runtime error near line "}) {
      if (line.rfind(start, 0) == 0) number = std::strlen(start);
    }
  } else if (engine == "postgresql") {
    const size_t error = line.find(": ERROR:");
    if (line.rfind("psql:", 0) == 0 && error != std::string::npos) {
      number = line.rfind(':', error - 1) + 1;
    }
  } else if (engine == "mariadb") {
    const size_t at = line.find(" at line ");
    if (line.rfind("ERROR ", 0) == 0 && at != std::string::npos)
      number = at + 9;
  } else if (line.rfind("error at line ", 0) == 0) {
    number = 14;
  }
  if (number == std::string::npos) return 0;
  const int at = std::atoi(line.c_str() + number);
  const size_t colon = line.find(':', number);
  *message = colon == std::string::npos ? line : line.substr(colon + 1);
  if (engine == "postgresql") {
    *message = message->substr(message->find("ERROR:") + 6);
  }
  while (!message->empty() && message->front() == ' ') message->erase(0, 1);
  return at;
}

int Check(const std::string& engine,
          const std::map<std::string, Signature>& signatures,
          const std::string& output, const std::vector<Case>& cases) {
  std::vector<std::pair<int, int>> lines;
  Script(engine, "", signatures, cases, &lines);
  std::vector<Outcome> outcomes(cases.size());
  std::ifstream in(output, std::ios::binary);
  if (!in) return Fail("cannot read " + output), 2;
  std::string line, message;
  while (std::getline(in, line)) {
    // A row: "@INDEX N" or "@INDEX VTEXT".
    const size_t blank = line.find(' ');
    if (line.size() > 2 && line[0] == '@' && blank != std::string::npos &&
        blank + 1 < line.size() &&
        (line[blank + 1] == 'N' || line[blank + 1] == 'V')) {
      const size_t i = std::strtoul(line.c_str() + 1, nullptr, 10);
      if (i >= cases.size()) continue;
      Outcome& o = outcomes[i];
      o.kind = line[blank + 1] == 'N' ? Outcome::kNull : Outcome::kValue;
      o.text = line.substr(blank + 2);
      if (o.kind == Outcome::kValue &&
          ResultKind(signatures, cases[i].function) == "string" &&
          !FromHex(line.substr(blank + 2), &o.text)) {
        o.text = "(not hex) " + line.substr(blank + 2);
      }
    } else if (const int at = ErrorLine(engine, line, &message)) {
      for (size_t i = 0; i < lines.size(); ++i) {
        if (at >= lines[i].first && at <= lines[i].second) {
          outcomes[i] = {Outcome::kError, message};
        }
      }
    }
  }
  return Report(engine, signatures, cases, outcomes) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  std::map<std::string, Signature> signatures;
  std::vector<Case> cases;
  if (mode == "host" && argc >= 6) {
    if (!ReadSignatures(argv[2], &signatures) ||
        !ReadAllCases(argv + 5, argc - 5, &cases)) {
      return 2;
    }
    return RunHost(signatures, argv[3], argv[4], cases);
  }
  if ((mode == "script" || mode == "check") && argc >= 6) {
    const std::string engine = argv[2];
    if (!ReadSignatures(argv[3], &signatures) ||
        !ReadAllCases(argv + 5, argc - 5, &cases)) {
      return 2;
    }
    if (mode == "check") return Check(engine, signatures, argv[4], cases);
    std::vector<std::pair<int, int>> lines;
    std::cout << Script(engine, argv[4], signatures, cases, &lines);
    return 0;
  }
  std::cerr << "usage: zelvora_udf_cases host SIGNATURES HOST LIB CASES...\n"
               "       zelvora_udf_cases script ENGINE SIGNATURES MODULE "
               "CASES...\n"
               "       zelvora_udf_cases check ENGINE SIGNATURES OUTPUT "
               "CASES...\n";
  return 2;
}
