// Runs a program as a user would from a shell, for tests of command-line
// tools.
#ifndef ZELVORA_TESTS_COMMAND_H_
#define ZELVORA_TESTS_COMMAND_H_

#include <string>

namespace zelvora {
namespace tests {

struct CommandResult {
  int exit_code;  // -1 when the program did not exit normally
  std::string out, err;
};

// Runs command (a shell command line, already quoted) with input on its
// standard input and returns what it wrote. Each test gets files of its own,
// so tests may run in parallel.
CommandResult RunCommand(const std::string& command, const std::string& input);

// The whole content of the file at path ("" when it cannot be read).
std::string Slurp(const std::string& path);

}  // namespace tests
}  // namespace zelvora

#endif  // ZELVORA_TESTS_COMMAND_H_
