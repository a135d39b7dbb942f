// The reference host program, run as a user would run it.
#include <gtest/gtest.h>

#include <string>

#include "command.h"

namespace {

using zelvora::tests::CommandResult;
using zelvora::tests::RunCommand;

// Runs the host with args (already shell-quoted) and input on stdin.
CommandResult RunHost(const std::string& args, const std::string& input) {
  return RunCommand(std::string("'") + UDF_HOST + "' " + args, input);
}

const std::string kLib = std::string("--lib '") + UDF_LIBRARY + "' ";
const std::string kTrim = std::string("--lib '") + TRIM_LIBRARY + "' ";
const std::string kSample = std::string("'") + SAMPLES_DIR + "/orders.json'";

struct CliCase {
  const char* name;
  std::string args;
  std::string input;
  int exit_code;
  std::string out;           // exact standard output
  std::string err_contains;  // a part of standard error
  bool out_is_part = false;  // out is only a part of standard output
};

const CliCase kCliCases[] = {
    {"OneCallFromStdin", kLib + "--order k --column v",
     R"([{"k":"b","v":"2"},{"k":"a","v":"1"}])", 0, "1,2\n", ""},
    {"CountAndDesc", kLib + "--order k --column v -n 1 --desc",
     R"([{"k":"b","v":"2"},{"k":"a","v":"1"}])", 0, "2\n", ""},
    {"SampleFile", kLib + "--order customer --column item " + kSample, "", 0,
     "desk,chair,lamp,shelf,rug,mirror\n", ""},
    {"SampleByDateDesc",
     kLib + "--order placed --column customer -n 3 --desc " + kSample, "", 0,
     "carol,erin,bob\n", ""},
    {"RejectedTextPrintsEmptyLine", kLib + "--order k --column v", "{}", 0,
     "\n", ""},
    {"Rows", kLib + "--order k --column v --rows",
     "[{\"k\":\"b\",\"v\":\"2\"},{\"k\":\"a\",\"v\":\"1\"}]\n"
     "not json\n"
     "\n"
     "[{\"k\":\"x\",\"v\":\"9\"}]\r\n",
     0, "1,2\n\n\n9\n", "rows: 4"},
    {"Help", "--help", "", 0, "usage: zelvora-udf-host", "", true},
    {"MissingLib", "--order k --column v", "", 2, "", "--lib is required"},
    {"MissingOrder", kLib + "--column v", "", 2, "", "--order is required"},
    {"MissingColumn", kLib + "--order k", "", 2, "", "--column is required"},
    {"UnknownFlag", kLib + "--order k --column v --fast", "", 2, "",
     "unknown option '--fast'"},
    {"BadCount", kLib + "--order k --column v -n ten", "", 2, "",
     "bad count 'ten'"},
    {"CountOutOfRange", kLib + "--order k --column v -n 4294967296", "", 2, "",
     "bad count"},
    {"FlagWithoutValue", kLib + "--order k --column", "", 2, "",
     "--column needs a value"},
    {"TwoFiles", kLib + "--order k --column v a b", "", 2, "",
     "more than one input file"},
    {"LibraryNotFound", "--lib /nonexistent/lib.so --order k --column v", "", 1,
     "", "cannot load /nonexistent/lib.so"},
    {"LibraryWithoutSymbol",
     std::string("--lib '") + OTHER_LIBRARY + "' --order k --column v", "", 1,
     "", "does not export json_array_sort"},
    {"MissingFile", kLib + "--order k --column v /nonexistent.json", "", 1, "",
     "cannot open /nonexistent.json"},
    {"Function", kTrim + "--function trim", " \t a b \n", 0, "a b\n", ""},
    {"FunctionRows", kTrim + "--function trim --rows", "  x \n\n y\r\n", 0,
     "x\n\ny\n", "rows: 3"},
    {"FunctionWithOrder", kTrim + "--function trim --order k", "", 2, "",
     "are for json_array_sort only"},
    {"FunctionWithCount", kTrim + "--function trim -n 1", "", 2, "",
     "are for json_array_sort only"},
    {"FunctionNotExported", kLib + "--function trim", "", 1, "",
     "does not export trim"},
};

void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

class HostCliTest : public ::testing::TestWithParam<CliCase> {};

TEST_P(HostCliTest, Run) {
  const CliCase& c = GetParam();
  const CommandResult r = RunHost(c.args, c.input);
  EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
  if (c.out_is_part) {
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
  } else {
    EXPECT_EQ(r.out, c.out);
  }
  EXPECT_NE(r.err.find(c.err_contains), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Cli, HostCliTest, ::testing::ValuesIn(kCliCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
