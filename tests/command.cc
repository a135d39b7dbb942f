/*
 * Hands a command line to the shell with its three standard streams redirected to files, then
 * reads the output files back into the result.
 */
#include "command.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zelvora {
namespace tests {

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

CommandResult RunCommand(const std::string& command, const std::string& input) {
  // Null outside a running test, so call this only from within one.
  const ::testing::TestInfo* info =
      ::testing::UnitTest::GetInstance()->current_test_info();
  std::string test = std::string(info->test_suite_name()) + "_" + info->name();
  // A slash would name a missing directory: "Cli/HostCliTest_Run/Rows" becomes
  // "Cli_HostCliTest_Run_Rows".
  for (char& ch : test) {
    if (ch == '/') ch = '_';
  }
  const std::string name = ::testing::TempDir() + "command_" + test;
  const std::string in = name + ".in", out = name + ".out", err = name + ".err";
  // The temporary stream closes at the semicolon, so the input is on disk before the shell starts.
  std::ofstream(in, std::ios::binary) << input;
  // The redirections bind to the last command only; a caller with a list or pipeline wraps it in
  // braces.
  const std::string cmd =
      command + " <'" + in + "' >'" + out + "' 2>'" + err + "'";
  const int status = std::system(cmd.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
}

}  // namespace tests
}  // namespace zelvora
