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

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "host_io.h"
#include "json_array_sort.h"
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
    "       zelvora-udf-host --lib LIB --function NAME [--rows [-z]] [FILE]\n"
    "\n"
    "Loads the UDF library LIB, resolves json_array_sort (or NAME) and\n"
    "calls it on the text in FILE (standard input when FILE is - or absent).\n"
    "\n"
    "  --lib LIB        path of the UDF shared library\n"
    "  --function NAME  call NAME(ctx, text, out), a UDF of one string\n"
    "                   argument, instead of json_array_sort\n"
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
  bool has_file = false;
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
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("unknown option '" + arg + "'");
    } else if (has_file) {
      return UsageError("more than one input file");
    } else {
      opt->file = arg;
      has_file = true;
    }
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

// The loaded function applied to one input text, its other arguments bound.
using Udf = std::function<void(UDFContext*, StringRef* text, StringRef* out)>;

// Owns the pool and makes one call at a time, as the host engine does.
class Caller {
 public:
  explicit Caller(Udf udf) : udf_(std::move(udf)), pool_(0) {
    ctx_.pool = &pool_;
    ctx_.ptr = nullptr;
  }

  // The function's result on text, valid until the next call. The text is
  // at most kMaxText bytes.
  StringRef Call(std::string_view text) {
    pool_.Reset();
    StringRef in(static_cast<uint32_t>(text.size()), text.data());
    StringRef out;
    udf_(&ctx_, &in, &out);
    return out;
  }

 private:
  Udf udf_;
  ByteMemoryPool pool_;
  UDFContext ctx_;
};

// The function that opt names, resolved in lib, or null with error set.
Udf Resolve(const zelvora::host::UdfLibrary& lib, const Options& opt,
            std::string* error) {
  if (opt.has_function) {
    return reinterpret_cast<zelvora::host::StringFn>(
        lib.Resolve(opt.function.c_str(), error));
  }
  auto fn =
      reinterpret_cast<JsonArraySortFn>(lib.Resolve("json_array_sort", error));
  if (fn == nullptr) return nullptr;
  return [fn, &opt](UDFContext* ctx, StringRef* json, StringRef* out) {
    StringRef order(opt.order);
    StringRef column(opt.column);
    fn(ctx, json, &order, &column, opt.n, opt.desc, out);
  };
}

// Writes a result and its new line.
bool WriteResult(Output& out, const StringRef& result) {
  return out.Write(result.data_, result.size_) && out.Write("\n", 1);
}

// One call on the whole input, its result printed.
int RunOnce(Caller& caller, Input& in, Output& out, const Options& opt) {
  std::string_view text;
  Input::Status status;
  try {
    status = in.ReadWhole(&text);
  } catch (const std::bad_alloc&) {
    return Fail("out of memory while reading %s", in.name().c_str());
  }
  if (status == Input::kTooLong) return TooLarge(in.name());
  if (status == Input::kError) return ReadError(in);
  StringRef result;
  try {
    result = caller.Call(text);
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
      const std::string_view result = ViewOf(caller.Call(row));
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
  Udf udf = Resolve(lib, opt, &error);
  if (!udf) return Fail("%s: %s", opt.lib.c_str(), error.c_str());
  Input in;
  if (!in.Open(opt.file)) {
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
