// Preloaded into the reference host (LD_PRELOAD) by host_cli_test: the
// first read(2) of a regular file cuts that file to SHRINK_TO bytes, or
// appends the text of APPEND to it, before it reads, as a writer would that
// truncates or appends to the file the host has opened and measured.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Appends text to the file at path, or aborts.
void Append(const std::string& path, const char* text) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  const size_t size = std::strlen(text);
  if (fd < 0 || write(fd, text, size) != static_cast<ssize_t>(size)) {
    std::abort();
  }
  close(fd);
}

}  // namespace

extern "C" ssize_t read(int fd, void* to, size_t size) {
  using ReadFn = ssize_t (*)(int, void*, size_t);
  static const auto next = reinterpret_cast<ReadFn>(dlsym(RTLD_NEXT, "read"));
  static bool changed = false;
  struct stat st;
  const char* length = std::getenv("SHRINK_TO");
  const char* text = std::getenv("APPEND");
  if (!changed && (length != nullptr || text != nullptr) &&
      fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    changed = true;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (length != nullptr && truncate(path.c_str(), std::atoll(length)) != 0) {
      std::abort();
    }
    if (text != nullptr) Append(path, text);
  }
  return next(fd, to, size);
}
