// The reference host program reading rows from a file and from a pipe: the
// built zelvora-udf-host runs as a child process with --rows on 10,000
// generated rows of 50 objects (about 29 MB of NDJSON): the file named on
// its command line, or its standard input a pipe that a thread of this
// process feeds from memory. Its output is thrown away. Timed by the wall
// clock, child start and exit included. ZELVORA_UDF_HOST names another host
// program to time instead, to set two builds side by side.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "workload.h"

extern char** environ;

namespace {

namespace bench = zelvora::bench;

// The NDJSON rows, in memory and in a file of their own.
struct Rows {
  std::string text;
  std::string path;
};

const Rows& MakeRows() {
  static const Rows* rows = [] {
    auto* r = new Rows;
    for (uint64_t i = 0; i < 10000; ++i) {
      r->text += bench::MakeDocument(50, i) + "\n";
    }
    char path[] = "/tmp/zelvora_host_bench_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || write(fd, r->text.data(), r->text.size()) !=
                      static_cast<ssize_t>(r->text.size())) {
      std::perror("zelvora host bench: cannot write the rows");
      std::exit(1);
    }
    close(fd);
    r->path = path;
    return r;
  }();
  return *rows;
}

// Runs the host on the rows in file ("-" for input_fd), output to
// /dev/null; false when it could not start or did not exit with 0.
bool RunHost(const char* file, int input_fd) {
  const char* env_host = std::getenv("ZELVORA_UDF_HOST");
  const std::string host = env_host != nullptr ? env_host : UDF_HOST;
  const char* argv[] = {host.c_str(),  "--lib",    UDF_LIBRARY,    "--order",
                        bench::kOrder, "--column", bench::kColumn, "--rows",
                        file,          nullptr};
  // The pipe's writer ignores SIGPIPE; the host gets the default.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &signals);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, input_fd, STDIN_FILENO);
  }
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null",
                                   O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null",
                                   O_WRONLY, 0);
  pid_t pid;
  const int rc = posix_spawn(&pid, host.c_str(), &actions, &attr,
                             const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  int status = 0;
  return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// Writes all of text to fd in blocks of 128 KiB, as cat does, then closes
// it.
void Feed(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = write(fd, text.data() + done,
                            std::min<size_t>(text.size() - done, 128 << 10));
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
}

// One run of the host per iteration, on the file named as FILE or on a pipe
// as its standard input.
void HostRows(benchmark::State& state, bool pipe) {
  const Rows& rows = MakeRows();
  for (auto _ : state) {
    bool ok;
    if (pipe) {
      int fds[2];
      if (pipe2(fds, O_CLOEXEC) != 0) break;
      std::thread writer(Feed, fds[1], std::cref(rows.text));
      ok = RunHost("-", fds[0]);
      close(fds[0]);
      writer.join();
    } else {
      ok = RunHost(rows.path.c_str(), -1);
    }
    if (!ok) {
      state.SkipWithError("the host did not exit with 0");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(rows.text.size()));
}

}  // namespace

BENCHMARK_CAPTURE(HostRows, file, false)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HostRows, pipe, true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // A host that stops early leaves the pipe's writer with EPIPE, not dead.
  std::signal(SIGPIPE, SIG_IGN);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(MakeRows().path.c_str());
  return 0;
}
