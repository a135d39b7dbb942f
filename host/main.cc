// zelvora-udf-host: a reference host that loads a UDF library and calls
// json_array_sort, or a UDF of one string argument, the way the host engine
// does.
//
//   zelvora-udf-host --lib LIB --order K --column V [-n N] [--desc] [FILE]
//   zelvora-udf-host --lib LIB --order K --column V --rows [FILE]
//   zelvora-udf-host --lib LIB --function NAME [--rows] [FILE]
//
// One call reads the whole of FILE (or standard input) as one JSON text and
// prints the result. --rows reads one JSON text per line, prints one result
// per line, resets the pool between rows and reports on standard error the
// rows, the time taken and the time and throughput of the calls alone;
// with --zero-terminated rows and results end with a NUL byte instead.
// Every failure (out of memory, an input too large for a
// StringRef, a read or write error, a file that shrinks while it is read, a
// result that would not stay one row) is a message and exit code 1; bad
// usage is exit code 2.
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "any_call.h"
#include "host_io.h"
#include "json_array_sort.h"
#include "signatures.h"
#include "udf_host.h"

using zelvora::base::ByteMemoryPool;
using zelvora::base::StringRef;
using zelvora::base::UDFContext;
using zelvora::base::ViewOf;
using zelvora::host::Input;
using zelvora::host::Output;
using zelvora::host::RowFormat;

namespace {

const char kUsage[] =
    "usage: zelvora-udf-host --lib LIB --order FIELD --column FIELD\n"
    "                        [-n COUNT] [--desc] [--rows [-z]] [FILE]\n"
    "       zelvora-udf-host --lib LIB --function NAME [ARG...]\n"
    "       zelvora-udf-host --lib LIB --function NAME --rows [-z] [FILE]\n"
    "\n"
    "Loads the UDF library LIB, resolves json_array_sort (or NAME) and\n"
    "calls it on the text in FILE (standard input when FILE is - or absent).\n"
    "\n"
    "  --lib LIB        path of the UDF shared library\n"
    "  --function NAME  call NAME, of the signature that LIB carries, on the\n"
    "                   ARGs (a function of one argument: on the input when\n"
    "                   no ARG is given), or with --rows on each line's\n"
    "                   tab-separated fields, instead of json_array_sort\n"
    "  --order FIELD    name of the field to sort by\n"
    "  --column FIELD   name of the field whose values are returned\n"
    "  -n COUNT         at most COUNT values, a 32-bit integer; -1 for all\n"
    "                   (default -1)\n"
    "  --desc           largest sort keys first\n"
    "  --rows           one input text per line, one result per line (a\n"
    "                   result that holds a new line is an error);\n"
    "                   rows, time and the calls' throughput are reported\n"
    "                   on standard error\n"
    "  -z, --zero-terminated\n"
    "                   with --rows: each input text and each result ends\n"
    "                   with a NUL byte, not a new line\n"
    "  -h, --help       show this help\n";

struct Options {
  std::string lib;
  std::string order;
  std::string column;
  std::string function = "json_array_sort";
  std::string file = "-";
  std::vector<std::string> arguments;  // --function's, as text
  int32_t n = -1;
  bool has_function = false;
  bool has_order = false;
  bool has_column = false;
  bool has_n = false;
  bool desc = false;
  bool rows = false;
  bool zero_terminated = false;
};

// Reports a runtime failure on standard error; returns its exit code, 1.
// It builds no string, so that it also serves when memory has run out.
__attribute__((format(printf, 1, 2))) int Fail(const char* format, ...) {
  std::fputs("zelvora-udf-host: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  return 1;
}

// The failure that input has met in reading.
int ReadError(const Input& in) {
  return Fail("cannot read %s: %s", in.name().c_str(),
              in.error() != 0 ? std::strerror(in.error())
                              : "it shrank while being read");
}

// The failure that standard output has met.
int WriteError(const Output& out) {
  return Fail("cannot write standard output: %s", std::strerror(out.error()));
}

// The failure of a text that a StringRef cannot hold; what names it.
int TooLarge(const std::string& what) {
  return Fail("%s holds more than %llu bytes, the most a StringRef can hold",
              what.c_str(),
              static_cast<unsigned long long>(zelvora::host::kMaxText));
}

// Prints the usage on standard output; the exit code.
int PrintUsage() {
  Output out(STDOUT_FILENO);
  if (!out.Write(kUsage, sizeof kUsage - 1) || !out.Flush()) {
    return WriteError(out);
  }
  return 0;
}

// Reports bad usage on standard error; returns its exit code, 2.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "zelvora-udf-host: %s\ntry 'zelvora-udf-host --help'\n",
               message.c_str());
  return 2;
}

// Reads text, decimal digits after an optional '-', as a 32-bit count;
// false when it is none.
bool ParseCount(const char* text, int32_t* n) {
  const char* digits = text[0] == '-' ? text + 1 : text;
  if (*digits == '\0' ||
      std::strspn(digits, "0123456789") != std::strlen(digits)) {
    return false;
  }
  errno = 0;
  const long long value = std::strtoll(text, nullptr, 10);
  if (errno != 0 || value < INT32_MIN || value > INT32_MAX) return false;
  *n = static_cast<int32_t>(value);
  return true;
}

// Returns -1 when the options are good, otherwise the exit code.
int ParseOptions(int argc, char** argv, Options* opt) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "-h" || arg == "--help") {
      return PrintUsage();
    } else if (arg == "--desc") {
      opt->desc = true;
    } else if (arg == "--rows") {
      opt->rows = true;
    } else if (arg == "-z" || arg == "--zero-terminated") {
      opt->zero_terminated = true;
    } else if (arg == "--lib" || arg == "--function" || arg == "--order" ||
               arg == "--column" || arg == "-n") {
      if (!has_value) return UsageError(arg + " needs a value");
      const char* value = argv[++i];
      if (arg == "--lib") {
        opt->lib = value;
      } else if (arg == "--function") {
        opt->function = value;
        opt->has_function = true;
      } else if (arg == "--order") {
        opt->order = value;
        opt->has_order = true;
      } else if (arg == "--column") {
        opt->column = value;
        opt->has_column = true;
      } else if (!ParseCount(value, &opt->n)) {
        return UsageError(std::string("bad count '") + value +
                          "': expected a 32-bit integer");
      } else {
        opt->has_n = true;
      }
    } else if (arg == "--") {
      opt->arguments.insert(opt->arguments.end(), argv + i + 1, argv + argc);
      break;
    } else if (arg.size() > 1 && arg[0] == '-' &&
               !(opt->has_function &&
                 (std::isdigit(static_cast<unsigned char>(arg[1])) ||
                  arg[1] == '.'))) {
      return UsageError("unknown option '" + arg + "'");
    } else {
      opt->arguments.push_back(arg);
    }
  }
  // json_array_sort's and --rows' one operand is the input file; a call of
  // --function takes its arguments.
  if (!opt->has_function || opt->rows) {
    if (opt->arguments.size() > 1) {
      return UsageError("more than one input file");
    }
    if (!opt->arguments.empty()) opt->file = opt->arguments[0];
    opt->arguments.clear();
  }
  if (opt->lib.empty()) return UsageError("--lib is required");
  if (opt->zero_terminated && !opt->rows) {
    return UsageError("--zero-terminated goes with --rows");
  }
  if (opt->has_function) {
    if (opt->function.empty()) {
      return UsageError("the function name after --function is empty");
    }
    if (opt->function == "json_array_sort") {
      return UsageError(
          "json_array_sort takes --order and --column (and -n, --desc), "
          "not --function");
    }
    if (opt->has_order || opt->has_column || opt->has_n || opt->desc) {
      return UsageError(
          "--order, --column, -n and --desc are for json_array_sort only");
    }
    return -1;
  }
  if (!opt->has_order) return UsageError("--order is required");
  if (!opt->has_column) return UsageError("--column is required");
  return -1;
}

// The loaded function applied to one input text, a row: json_array_sort's
// document, or --function's arguments. False, with *error set, for a row
// that the function cannot be called on or a result that has no text.
using Udf = std::function<bool(UDFContext*, std::string_view row,
                               StringRef* out, std::string* error)>;

// Owns the pool and makes one call at a time, as the host engine does.
class Caller {
 public:
  explicit Caller(Udf udf) : udf_(std::move(udf)), pool_(0) {
    ctx_.pool = &pool_;
    ctx_.ptr = nullptr;
  }

  // The function's result on text into *out, valid until the next call.
  // The text is at most kMaxText bytes.
  bool Call(std::string_view text, StringRef* out, std::string* error) {
    pool_.Reset();
    return udf_(&ctx_, text, out, error);
  }

 private:
  Udf udf_;
  ByteMemoryPool pool_;
  UDFContext ctx_;
};

// Calls of a function of any signature that the library carries, with the
// text of its result kept until the next call.
struct AnyCaller {
  std::unique_ptr<zelvora::host::AnyCall> call;
  std::string result;

  // Reads the arguments from texts, calls and sets *out to the result's
  // text; false, with *error set, for a bad argument or result.
  bool Call(UDFContext* ctx, const std::vector<std::string_view>& texts,
            StringRef* out, std::string* error) {
    for (size_t i = 0; i < texts.size(); ++i) {
      if (!call->Read(i, texts[i], error)) return false;
    }
    call->Call(ctx);
    if (!call->Result(&result)) {
      *error = "the function returned a value that has no text";
      return false;
    }
    *out = StringRef(static_cast<uint32_t>(result.size()), result.data());
    return true;
  }
};

// The fields of a row of --function --rows: the whole row for a function
// of one argument, else the row cut at each tab.
std::vector<std::string_view> Fields(std::string_view row, size_t arguments) {
  std::vector<std::string_view> fields;
  if (arguments == 1) return {row};
  for (size_t at = 0;;) {
    const size_t tab = row.find('\t', at);
    fields.push_back(row.substr(at, tab - at));
    if (tab == std::string_view::npos) return fields;
    at = tab + 1;
  }
}

// The function that opt names, resolved in lib with its signature, or null
// with error set; *usage tells an error of the command line.
Udf Resolve(const zelvora::host::UdfLibrary& lib, const Options& opt,
            std::string* error, bool* usage) {
  *usage = false;
  if (opt.has_function) {
    void* fn = lib.Resolve(opt.function.c_str(), error);
    if (fn == nullptr) return nullptr;
    std::vector<zelvora::host::Signature> signatures;
    if (!zelvora::host::ReadSignatures(opt.lib, &signatures, error)) {
      return nullptr;
    }
    auto any = std::make_shared<AnyCaller>();
    for (const auto& signature : signatures) {
      if (signature.name == opt.function) {
        any->call = std::make_unique<zelvora::host::AnyCall>(signature, fn);
      }
    }
    if (any->call == nullptr || !any->call->Ready()) {
      *error = "the library carries no signature of " + opt.function +
               ", so the host cannot call it (zelvora_add_udf() with ENGINES "
               "builds one into the library)";
      return nullptr;
    }
    const size_t arguments = any->call->Arguments();
    if (!opt.rows && opt.arguments.size() != arguments &&
        !(opt.arguments.empty() && arguments == 1)) {
      *usage = true;
      *error = opt.function + " takes " + std::to_string(arguments) +
               " argument" + (arguments == 1 ? "" : "s") + ", not " +
               std::to_string(opt.arguments.size());
      return nullptr;
    }
    // A call of arguments given on the command line reads them first, so
    // that a bad one is an error of the command line.
    std::vector<std::string_view> given(opt.arguments.begin(),
                                        opt.arguments.end());
    for (size_t i = 0; i < given.size(); ++i) {
      if (!any->call->Read(i, given[i], error)) {
        *usage = true;
        return nullptr;
      }
    }
    return [any, arguments, given](UDFContext* ctx, std::string_view row,
                                   StringRef* out, std::string* error) {
      const std::vector<std::string_view> fields =
          given.empty() ? Fields(row, arguments) : given;
      if (fields.size() != arguments) {
        *error = "the row has " + std::to_string(fields.size()) +
                 " tab-separated fields, not " + std::to_string(arguments);
        return false;
      }
      return any->Call(ctx, fields, out, error);
    };
  }
  auto fn =
      reinterpret_cast<JsonArraySortFn>(lib.Resolve("json_array_sort", error));
  if (fn == nullptr) return nullptr;
  return [fn, &opt](UDFContext* ctx, std::string_view text, StringRef* out,
                    std::string*) {
    StringRef json(static_cast<uint32_t>(text.size()), text.data());
    StringRef order(opt.order);
    StringRef column(opt.column);
    fn(ctx, &json, &order, &column, opt.n, opt.desc, out);
    return true;
  };
}

// Writes a result and its new line.
bool WriteResult(Output& out, const StringRef& result) {
  return out.Write(result.data_, result.size_) && out.Write("\n", 1);
}

// One call on the whole input, its result printed.
int RunOnce(Caller& caller, Input& in, Output& out, const Options& opt) {
  std::string_view text;
  if (opt.arguments.empty()) {
    Input::Status status;
    try {
      status = in.ReadWhole(&text);
    } catch (const std::bad_alloc&) {
      return Fail("out of memory while reading %s", in.name().c_str());
    }
    if (status == Input::kTooLong) return TooLarge(in.name());
    if (status == Input::kError) return ReadError(in);
  }
  StringRef result;
  std::string error;
  try {
    if (!caller.Call(text, &result, &error)) {
      return Fail("%s: %s", opt.function.c_str(), error.c_str());
    }
  } catch (const std::bad_alloc&) {
    return Fail("out of memory while calling %s", opt.function.c_str());
  }
  if (!WriteResult(out, result) || !out.Flush()) return WriteError(out);
  return 0;
}

using Clock = std::chrono::steady_clock;

// The closing line of --rows: the whole run's time, then the time and the
// rates of the calls alone, without reading and writing.
void ReportRows(uint64_t rows, uint64_t bytes, Clock::duration total,
                Clock::duration in_calls) {
  const double seconds = std::chrono::duration<double>(total).count();
  const double call_seconds = std::chrono::duration<double>(in_calls).count();
  std::fprintf(stderr,
               "rows: %llu, bytes: %llu, seconds: %.3f, of which in calls: "
               "%.3f; in calls: %.0f rows/s, %.1f MB/s\n",
               static_cast<unsigned long long>(rows),
               static_cast<unsigned long long>(bytes), seconds, call_seconds,
               call_seconds > 0 ? rows / call_seconds : 0.0,
               call_seconds > 0 ? bytes / call_seconds / 1e6 : 0.0);
}

// The failure of a result that holds its row's end, on row n.
int HoldsRowEnd(const RowFormat& format, uint64_t n) {
  return Fail(
      "the result of row %llu holds %s", static_cast<unsigned long long>(n),
      format.end == '\n' ? "a new line and cannot be written as one line "
                           "(--zero-terminated ends rows with NUL bytes)"
                         : "a NUL byte and cannot be written as one row");
}

// One call per row of the input, one result per row. The results before
// a failing row are still written out.
int RunRows(Caller& caller, Input& in, Output& out, const Options& opt) {
  const Clock::time_point start = Clock::now();
  const RowFormat format{opt.zero_terminated ? '\0' : '\n'};
  // What the messages call a row of the input.
  const char* const row_name = opt.zero_terminated ? "row" : "line";
  Clock::duration in_calls{};
  uint64_t rows = 0, bytes = 0;
  bool calling = false;
  Input::Status status;
  try {
    std::string_view row;
    while ((status = format.Read(in, &row)) == Input::kOk) {
      ++rows;
      const Clock::time_point call_start = Clock::now();
      calling = true;
      StringRef called;
      std::string error;
      if (!caller.Call(row, &called, &error)) {
        if (!out.Flush()) return WriteError(out);
        return Fail("%s %llu of %s: %s", row_name,
                    static_cast<unsigned long long>(rows), in.name().c_str(),
                    error.c_str());
      }
      const std::string_view result = ViewOf(called);
      calling = false;
      in_calls += Clock::now() - call_start;
      if (!format.Fits(result)) {
        if (!out.Flush()) return WriteError(out);
        return HoldsRowEnd(format, rows);
      }
      if (!format.Write(out, result)) return WriteError(out);
      bytes += row.size();
    }
  } catch (const std::bad_alloc&) {
    out.Flush();
    if (calling) {
      return Fail("out of memory while calling %s on row %llu",
                  opt.function.c_str(), static_cast<unsigned long long>(rows));
    }
    return Fail("out of memory while reading %s %llu of %s", row_name,
                static_cast<unsigned long long>(rows + 1), in.name().c_str());
  }
  if (!out.Flush()) return WriteError(out);
  if (status == Input::kError) return ReadError(in);
  if (status == Input::kTooLong) {
    return TooLarge(row_name + (" " + std::to_string(rows + 1)) + " of " +
                    in.name());
  }
  ReportRows(rows, bytes, Clock::now() - start, in_calls);
  return 0;
}

// Loads the library, opens the input and runs the calls; the exit code.
int Run(const Options& opt) {
  zelvora::host::UdfLibrary lib;
  std::string error;
  if (!lib.Open(opt.lib, &error)) {
    return Fail("cannot load %s: %s", opt.lib.c_str(), error.c_str());
  }
  bool usage = false;
  Udf udf = Resolve(lib, opt, &error, &usage);
  if (usage) return UsageError(error);
  if (!udf) return Fail("%s: %s", opt.lib.c_str(), error.c_str());
  Input in;
  if (opt.arguments.empty() && !in.Open(opt.file)) {
    return Fail("cannot open %s: %s", in.name().c_str(),
                std::strerror(in.error()));
  }
  Caller caller(std::move(udf));
  Output out(STDOUT_FILENO);
  return opt.rows ? RunRows(caller, in, out, opt)
                  : RunOnce(caller, in, out, opt);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Options opt;
    const int rc = ParseOptions(argc, argv, &opt);
    return rc >= 0 ? rc : Run(opt);
  } catch (const std::bad_alloc&) {
    return Fail("out of memory");
  } catch (const std::exception& e) {
    return Fail("unexpected exception: %s", e.what());
  } catch (...) {
    return Fail("unexpected exception");
  }
}
