// Preloaded into the reference host (LD_PRELOAD) by host_cli_test: the
// first read(2) of a regular file cuts that file to SHRINK_TO bytes before
// it reads, as a writer would that truncates the file the host has opened
// and measured.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" ssize_t read(int fd, void* to, size_t size) {
  using ReadFn = ssize_t (*)(int, void*, size_t);
  static const auto next = reinterpret_cast<ReadFn>(dlsym(RTLD_NEXT, "read"));
  static bool cut = false;
  struct stat st;
  const char* length = std::getenv("SHRINK_TO");
  if (!cut && length != nullptr && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    cut = true;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (truncate(path.c_str(), std::atoll(length)) != 0) std::abort();
  }
  return next(fd, to, size);
}
