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
// per line, resets the pool between rows and reports rows and throughput on
// standard error.
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>

#include "json_array_sort.h"
#include "udf_host.h"

using zelvora::base::ByteMemoryPool;
using zelvora::base::StringRef;
using zelvora::base::UDFContext;

namespace {

const char kUsage[] =
    "usage: zelvora-udf-host --lib LIB --order FIELD --column FIELD\n"
    "                        [-n COUNT] [--desc] [--rows] [FILE]\n"
    "       zelvora-udf-host --lib LIB --function NAME [--rows] [FILE]\n"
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
    "  --rows           one input text per line, one result per line;\n"
    "                   rows and throughput are reported on standard error\n"
    "  -h, --help       show this help\n";

struct Options {
  std::string lib;
  std::string order;
  std::string column;
  std::string function;  // empty for json_array_sort
  std::string file = "-";
  int32_t n = -1;
  bool has_order = false;
  bool has_column = false;
  bool has_n = false;
  bool desc = false;
  bool rows = false;
};

int UsageError(const std::string& message) {
  std::cerr << "zelvora-udf-host: " << message << "\n"
            << "try 'zelvora-udf-host --help'\n";
  return 2;
}

bool ParseCount(const char* text, int32_t* n) {
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < INT32_MIN ||
      value > INT32_MAX) {
    return false;
  }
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
      std::cout << kUsage;
      return 0;
    } else if (arg == "--desc") {
      opt->desc = true;
    } else if (arg == "--rows") {
      opt->rows = true;
    } else if (arg == "--lib" || arg == "--function" || arg == "--order" ||
               arg == "--column" || arg == "-n") {
      if (!has_value) return UsageError(arg + " needs a value");
      const char* value = argv[++i];
      if (arg == "--lib") {
        opt->lib = value;
      } else if (arg == "--function") {
        opt->function = value;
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
  if (!opt->function.empty()) {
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

  // Calls the function on text and writes the result to os.
  void Call(const std::string& text, std::ostream& os) {
    StringRef in(text);
    StringRef out;
    udf_(&ctx_, &in, &out);
    if (out.size_ != 0) os.write(out.data_, out.size_);
    pool_.Reset();
  }

 private:
  Udf udf_;
  ByteMemoryPool pool_;
  UDFContext ctx_;
};

// The function that opt names, resolved in lib, or null with error set.
Udf Resolve(const zelvora::host::UdfLibrary& lib, const Options& opt,
            std::string* error) {
  if (!opt.function.empty()) {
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

int RunRows(Caller& caller, std::istream& in) {
  const auto start = std::chrono::steady_clock::now();
  uint64_t rows = 0;
  uint64_t bytes = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    caller.Call(line, std::cout);
    std::cout << '\n';
    ++rows;
    bytes += line.size();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  std::fprintf(
      stderr,
      "rows: %llu, bytes: %llu, seconds: %.3f, %.0f rows/s, %.1f MB/s\n",
      static_cast<unsigned long long>(rows),
      static_cast<unsigned long long>(bytes), seconds,
      seconds > 0 ? rows / seconds : 0.0,
      seconds > 0 ? bytes / seconds / 1e6 : 0.0);
  return in.bad() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  const int rc = ParseOptions(argc, argv, &opt);
  if (rc >= 0) return rc;

  zelvora::host::UdfLibrary lib;
  std::string error;
  if (!lib.Open(opt.lib, &error)) {
    std::cerr << "zelvora-udf-host: cannot load " << opt.lib << ": " << error
              << "\n";
    return 1;
  }
  Udf udf = Resolve(lib, opt, &error);
  if (!udf) {
    std::cerr << "zelvora-udf-host: " << opt.lib << ": " << error << "\n";
    return 1;
  }

  std::ifstream file;
  std::istream* in = &std::cin;
  if (opt.file != "-") {
    file.open(opt.file, std::ios::binary);
    if (!file) {
      std::cerr << "zelvora-udf-host: cannot open " << opt.file << ": "
                << std::strerror(errno) << "\n";
      return 1;
    }
    in = &file;
  }

  Caller caller(std::move(udf));
  if (opt.rows) return RunRows(caller, *in);
  const std::string text((std::istreambuf_iterator<char>(*in)),
                         std::istreambuf_iterator<char>());
  if (in->bad()) {
    std::cerr << "zelvora-udf-host: read error on " << opt.file << "\n";
    return 1;
  }
  caller.Call(text, std::cout);
  std::cout << '\n';
  return 0;
}
