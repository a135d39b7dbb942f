// Peak memory of one json_array_sort call on a large generated document,
// as a multiple of the input size.
//
//   peak_memory [MEGABYTES]   (default 200)
//
// Each measured call runs in a child process of its own: the child resets
// its resident-set high-water mark (/proc/self/clear_refs), makes the call,
// and reports how far the high-water mark rose above the resident set it
// had before the call. The input itself is not counted.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "competitors.h"
#include "support/json_array_sort_reference.h"
#include "workload.h"

namespace {

using zelvora::base::ByteMemoryPool;
using zelvora::base::StringRef;
using zelvora::base::UDFContext;

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
size_t StatusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, field.size() + 1, field + ":") == 0) {
      return std::strtoull(line.c_str() + field.size() + 1, nullptr, 10) * 1024;
    }
  }
  return 0;
}

// The rise of the high-water mark during one call, in bytes, measured in a
// child process; 0 when it cannot be measured.
size_t PeakOfOneCall(JsonArraySortFn fn, const std::string& text, int32_t n,
                     bool desc) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return 0;
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    std::ofstream("/proc/self/clear_refs") << "5";
    const size_t before = StatusBytes("VmRSS");
    ByteMemoryPool pool(0);
    UDFContext ctx{&pool, nullptr};
    StringRef json(text), order(zelvora::bench::kOrder),
        column(zelvora::bench::kColumn), out;
    fn(&ctx, &json, &order, &column, n, desc, &out);
    const size_t peak = StatusBytes("VmHWM") - before;
    ssize_t written = write(pipe_fds[1], &peak, sizeof peak);
    _exit(written == sizeof peak ? 0 : 1);
  }
  close(pipe_fds[1]);
  size_t peak = 0;
  if (read(pipe_fds[0], &peak, sizeof peak) != sizeof peak) peak = 0;
  close(pipe_fds[0]);
  waitpid(child, nullptr, 0);
  return peak;
}

}  // namespace

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 200;
  // A workload object is about 63 bytes.
  const std::string text =
      zelvora::bench::MakeDocument(static_cast<size_t>(megabytes * 1e6 / 63));
  std::printf("input: %.1f MB\n\n", text.size() / 1e6);
  std::printf("| implementation | n, order | peak MB | peak / input |\n");
  std::printf("|---|---|---:|---:|\n");
  const struct {
    const char* name;
    JsonArraySortFn fn;
  } impls[] = {{"json_array_sort", json_array_sort},
               {"reference", zelvora::reference::json_array_sort_reference}};
  const struct {
    const char* name;
    int32_t n;
    bool desc;
  } modes[] = {{"10, ascending", 10, false},
               {"-1, ascending", -1, false},
               {"-1, descending", -1, true}};
  for (const auto& impl : impls) {
    for (const auto& mode : modes) {
      const size_t peak = PeakOfOneCall(impl.fn, text, mode.n, mode.desc);
      std::printf("| %s | %s | %.1f | %.2f |\n", impl.name, mode.name,
                  peak / 1e6, static_cast<double>(peak) / text.size());
    }
  }
  return 0;
}
