// The reference host program, run as a user would run it: its answers,
// its usage errors, and each failure of memory, size, reading and writing
// reported as one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "command.h"

namespace {

using zelvora::tests::CommandResult;
using zelvora::tests::RunCommand;
using namespace std::string_view_literals;

const std::string kLib = std::string("--lib '") + UDF_LIBRARY + "' ";
const std::string kTrim = std::string("--lib '") + TRIM_LIBRARY + "' ";
const std::string kNumbers = std::string("--lib '") + NUMBERS_LIBRARY + "' ";
const std::string kDates = std::string("--lib '") + DATES_LIBRARY + "' ";
const std::string kSample = std::string("'") + SAMPLES_DIR + "/orders.json'";
const std::string kDirectory = SAMPLES_DIR;
const std::string kSort = kLib + "--order k --column v";
const std::string kSortRows = kSort + " --rows";

// A size one byte past what a StringRef can hold.
const uint64_t kOverStringRef = uint64_t{UINT32_MAX} + 1;

// The row [{"k":"a","v":"V"}] and its new line, with blanks around the
// object.
std::string Row(const std::string& value, const std::string& blanks = "") {
  return "[" + blanks + R"({"k":"a","v":")" + value + "\"}]" + blanks + "\n";
}

// Rows for the values 0 to 149,999 (3.6 MB, so that lines cross the host's
// 1 MiB reading blocks), or their results.
std::string ManyRows(bool results) {
  std::string text;
  for (int i = 0; i < 150000; ++i) {
    text += results ? std::to_string(i) + "\n" : Row(std::to_string(i));
  }
  return text;
}
const std::string kManyRows = ManyRows(false);
const std::string kManyResults = ManyRows(true);

// Blanks that make a text longer than the host's 1 MiB reading block.
const std::string kBlockOfBlanks((1 << 20) + 1, ' ');
// Rows longer than a reading block between short ones, the last one without
// a new line.
const std::string kLongRows = Row("1") + Row("2", kBlockOfBlanks) +
                              Row("3", kBlockOfBlanks) +
                              R"([{"k":"a","v":"4"}])";
// A row of more than eight reading blocks.
const std::string kRowOfManyBlocks =
    Row("1", std::string(size_t{8} << 20, ' '));
// A line for the shell to read before the host reads the rest.
const std::string kALineAndLongRows = "read by the shell\n" + kLongRows;
// One text longer than a reading block.
const std::string kLongText = R"([{"k":"b","v":"2"},)" + kBlockOfBlanks +
                              R"({"k":"a","v":"1"}])" + kBlockOfBlanks;

const char kFirstRow[] = "[{\"k\":\"a\",\"v\":\"1\"}]\n";

// text with each new line made a NUL byte: the rows and results of -z.
std::string ZeroTerminated(std::string text) {
  std::replace(text.begin(), text.end(), '\n', '\0');
  return text;
}
const std::string kManyRowsZ = ZeroTerminated(kManyRows);
const std::string kManyResultsZ = ZeroTerminated(kManyResults);
const std::string kLongRowsZ = ZeroTerminated(kLongRows);
// A row whose value, decoded, holds a new line between kFirstRow's, and one
// that holds a NUL byte after it, with -z.
const std::string kNewLineValueRows = kFirstRow + Row("x\\ny") + kFirstRow;
const std::string kNewLineValueRowsZ = ZeroTerminated(Row("x\\ny") + kFirstRow);
const std::string kNulValueRowsZ = ZeroTerminated(kFirstRow + Row("x\\u0000y"));

// The results of the rows that lie whole, with their new lines, in the
// first size bytes of kManyRows.
std::string ManyResultsBefore(size_t size) {
  size_t rows = std::count(kManyRows.begin(), kManyRows.begin() + size, '\n');
  size_t end = 0;
  for (; rows != 0; --rows) end = kManyResults.find('\n', end) + 1;
  return kManyResults.substr(0, end);
}

// Where the file is cut in the shrinking cases: at the end of a row of
// kManyRows past the first two reading blocks, or three bytes into that row,
// and in the third row of kLongRows.
const size_t kManyRowsCut = kManyRows.find('\n', 2 << 20) + 1;
const std::string kManyResultsBeforeCut = ManyResultsBefore(kManyRowsCut);
const size_t kLongRowsCut =
    Row("1").size() + Row("2", kBlockOfBlanks).size() + 1000;
// Two arrays, the first of them whole in the first 19 bytes.
const std::string kTwoArrays = R"([{"k":"b","v":"2"}][{"k":"a","v":"1"}])";

// Shell lines around the host, whose command line stands for %s.
//
// Ends a line whose host read rows from a large standard input: prints
// "read all its input" when the host left none of it unread, that is did
// not stop at a failed write, and exits with the host's code.
const std::string kStopsEarly =
    "; rc=$?; [ \"$(wc -c)\" -gt 0 ] || echo 'read all its input'; exit $rc";
const std::string kFullDevice = "%s >/dev/full";
const std::string kClosedStdout = "%s >&-";
const std::string kClosedStdin = "%s <&-";
const std::string kFromPipe = "cat | %s";
// The host writes into a pipe whose reader leaves after one byte, with
// SIGPIPE ignored, so that the write fails with EPIPE.
const std::string kReaderLeaves =
    "trap '' PIPE; "
    "rc=$({ { %s; echo $? >&3; } | head -c1 >/dev/null; } 3>&1); (exit $rc)";
// Address space for the host's code and one copy of a 64 MiB input, or for
// its code alone: the second copy, or the first, fails. ASan and TSan
// reserve terabytes of address space, so their builds skip these.
const std::string kRoomForOneCopy = "ulimit -v 100000; %s";
const std::string kRoomForNoCopy = "ulimit -v 40000; %s";
const uint64_t k64MiB = uint64_t{64} << 20;
// The host's input file, once the host has opened and measured it, changed
// by shrink_on_read.cc before the host reads it, as the variable assignment
// setting says.
std::string Preloaded(const std::string& setting) {
  return std::string(
             "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}"
             "verify_asan_link_order=0 LD_PRELOAD='") +
         SHRINK_ON_READ + "' " + setting + " %s";
}
// The file cut to size bytes.
std::string Shrinking(size_t size) {
  return Preloaded("SHRINK_TO=" + std::to_string(size));
}
const char kShrank[] = "it shrank while being read";
// The file with text appended (text holds no single quote).
std::string Growing(const std::string& text) {
  return Preloaded("APPEND='" + text + "'");
}
// A writer's first 5,000 bytes of a row, without its new line.
const std::string kHalfRow = Row(std::string(6000, 'x')).substr(0, 5000);
// Rows that end in a row longer than a reading block, without a new line.
const std::string kLongLastRow =
    Row("1") + R"([{"k":"a","v":"2"}])" + kBlockOfBlanks;

struct CliCase {
  const char* name;
  std::string args;
  std::string_view input;  // standard input, or with file_size the start of
                           // FILE
  int exit_code;
  std::string_view out;      // exact standard output
  std::string err_contains;  // a part of standard error
  std::string shell = "%s";
  // When not 0, the path of a sparse file of this many bytes, input and
  // then zeros, follows args (as FILE, or after a "<"). Standard input is
  // then empty.
  uint64_t file_size = 0;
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
    {"Help", "--help", "", 0, "usage: zelvora-udf-host", "", "%s", 0, true},
    {"MissingLib", "--order k --column v", "", 2, "", "--lib is required"},
    {"MissingOrder", kLib + "--column v", "", 2, "", "--order is required"},
    {"MissingColumn", kLib + "--order k", "", 2, "", "--column is required"},
    {"UnknownFlag", kLib + "--order k --column v --fast", "", 2, "",
     "unknown option '--fast'"},
    {"BadCount", kLib + "--order k --column v -n ten", "", 2, "",
     "bad count 'ten'"},
    {"CountOutOfRange", kLib + "--order k --column v -n 4294967296", "", 2, "",
     "bad count"},
    // A count is an integer: digits after an optional minus sign.
    {"CountWithBlank", kSort + " -n ' 5'", "", 2, "", "bad count ' 5'"},
    {"CountWithTrailingBlank", kSort + " -n '5 '", "", 2, "", "bad count '5 '"},
    {"CountWithPlus", kSort + " -n +5", "", 2, "", "bad count '+5'"},
    {"CountInHex", kSort + " -n 0x10", "", 2, "", "bad count '0x10'"},
    {"CountEmpty", kSort + " -n ''", "", 2, "", "bad count ''"},
    {"CountMinusAlone", kSort + " -n -", "", 2, "", "bad count '-'"},
    {"CountSmallest", kSort + " -n -2147483648",
     R"([{"k":"b","v":"2"},{"k":"a","v":"1"}])", 0, "1,2\n", ""},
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
    {"FunctionNameEmpty", kTrim + "--function ''", "", 2, "",
     "the function name after --function is empty"},
    // Any signature that the library carries, its arguments as text.
    {"DatesToInteger", kDates + "--function days_between 2024-01-01 2024-03-01",
     "", 0, "60\n", ""},
    {"TimestampToDate", kDates + "--function date_of '2024-02-29 23:59:59.5'",
     "", 0, "2024-02-29\n", ""},
    {"DateToTimestamp", kDates + "--function at_noon 2024-02-29", "", 0,
     "2024-02-29 12:00:00\n", ""},
    {"StringIntegerFlag", kNumbers + "--function repeat_text ab 3 true", "", 0,
     "ABABAB\n", ""},
    {"NegativeIntegers", kNumbers + "--function clamp -5 0 10", "", 0, "0\n",
     ""},
    {"DoubleResult", kNumbers + "--function scale 0.1 3", "", 0,
     "0.30000000000000004\n", ""},
    {"BoolResult", kNumbers + "--function is_even -3", "", 0, "false\n", ""},
    {"ArgumentAfterDashes", kNumbers + "--function repeat_text -- -x 2 0", "",
     0, "-x-x\n", ""},
    {"AnySignatureRows", kNumbers + "--function repeat_text --rows",
     "ab\t2\tfalse\nx\t3\ttrue\n", 0, "abab\nXXX\n", "rows: 2"},
    {"BadDate", kDates + "--function days_between 2024-01-01 2024-02-30", "", 2,
     "", "days_between: argument 2 must be a date"},
    {"BadFlag", kNumbers + "--function repeat_text ab 1 yes", "", 2, "",
     "repeat_text: argument 3 must be 0, 1, true or false, not 'yes'"},
    {"IntegerOutOfRange", kNumbers + "--function repeat_text ab 2147483648 0",
     "", 2, "", "repeat_text: argument 2 must be an integer from"},
    {"TimestampBefore1970", kDates + "--function date_of 1969-12-31", "", 2, "",
     "date_of: argument 1 must be a timestamp"},
    {"TooFewArguments", kNumbers + "--function clamp 1 2", "", 2, "",
     "clamp takes 3 arguments, not 2"},
    {"ResultWithoutText", kDates + "--function add_days 9999-12-31 1", "", 1,
     "", "add_days:"},
    {"RowWithTooFewFields", kNumbers + "--function repeat_text --rows",
     "ab\t2\tfalse\nab\t2\n", 1, "abab\n",
     "line 2 of standard input: the row has 2 tab-separated fields, not 3"},
    {"NoSignature",
     std::string("--lib '") + UNSIGNED_TRIM_LIBRARY + "' --function trim", "x",
     1, "", "carries no signature of trim"},
    // json_array_sort has five arguments, not one: --function refuses it.
    {"FunctionJsonArraySort", kLib + "--function json_array_sort", "[]", 2, "",
     "json_array_sort takes --order and --column"},
    {"FunctionJsonArraySortRows", kLib + "--function json_array_sort --rows",
     "[]\n", 2, "", "json_array_sort takes --order and --column"},
    // Only the library's own functions: not what the libraries it depends
    // on export (libc's), nor data.
    {"FunctionOfLibc", kLib + "--function strlen", "x", 1, "",
     "library does not export strlen"},
    {"FunctionOfLibcRows", kLib + "--function memset --rows", "x\n", 1, "",
     "library does not export memset"},
    {"DataOfLibc", kLib + "--function environ", "x", 1, "",
     "library does not export environ"},
    {"DataOfTheLibrary",
     std::string("--lib '") + OTHER_LIBRARY + "' --function not_a_function",
     "x", 1, "", "library does not export not_a_function"},

    // Lines across reading blocks and longer than one, from a file and a
    // pipe.
    {"ManyRows", kSortRows, kManyRows, 0, kManyResults, "rows: 150000"},
    {"ManyRowsFromPipe", kSortRows, kManyRows, 0, kManyResults, "rows: 150000",
     kFromPipe},
    {"LongRows", kSortRows, kLongRows, 0, "1\n2\n3\n4\n", "rows: 4"},
    {"LongRowsFromPipe", kSortRows, kLongRows, 0, "1\n2\n3\n4\n", "rows: 4",
     kFromPipe},
    {"LongRowsAfterALineRead", kSortRows, kALineAndLongRows, 0, "1\n2\n3\n4\n",
     "rows: 4", "read -r line; %s"},
    {"RowOfManyBlocksFromPipe", kSortRows, kRowOfManyBlocks, 0, "1\n",
     "rows: 1", kFromPipe},
    {"LongText", kSort, kLongText, 0, "1,2\n", ""},
    {"LongTextFromPipe", kSort, kLongText, 0, "1,2\n", "", kFromPipe},

    // More than a StringRef holds: an error, never a cut text.
    {"InputTooLarge", kSort, "", 1, "",
     "holds more than 4294967295 bytes, the most a StringRef can hold", "%s",
     kOverStringRef},
    {"StandardInputTooLarge", kSort + " <", "", 1, "",
     "standard input holds more than 4294967295 bytes", "%s", kOverStringRef},
    {"RowTooLarge", kSortRows + " <", kFirstRow, 1, "1\n",
     "line 2 of standard input holds more than 4294967295 bytes", "%s",
     sizeof kFirstRow - 1 + kOverStringRef},

    // Out of memory in reading and in the call.
    {"OutOfMemoryReading", kSort, "", 1, "", "out of memory while reading ",
     kRoomForNoCopy, k64MiB},
    {"OutOfMemoryReadingRow", kSortRows + " <", kFirstRow, 1, "1\n",
     "out of memory while reading line 2 of standard input", kRoomForNoCopy,
     k64MiB},
    {"OutOfMemoryInCall", kSort, "", 1, "",
     "out of memory while calling json_array_sort", kRoomForOneCopy, k64MiB},
    {"OutOfMemoryInCallOnRow", kSortRows, kFirstRow, 1, "1\n",
     "out of memory while calling json_array_sort on row 2", kRoomForOneCopy,
     k64MiB},

    // Read errors.
    {"DirectoryAsFile", kSort + " '" + kDirectory + "'", "", 1, "",
     "cannot read " + kDirectory + ": Is a directory"},
    {"DirectoryAsRowsFile", kSortRows + " '" + kDirectory + "'", "", 1, "",
     "cannot read " + kDirectory + ": Is a directory"},
    {"ClosedStdin", kSort, "", 1, "",
     "cannot read standard input: Bad file descriptor", kClosedStdin},
    {"ClosedStdinRows", kSortRows, "", 1, "",
     "cannot read standard input: Bad file descriptor", kClosedStdin},

    // A file that shrinks after the host has measured it: an error, never
    // an answer from what is left; in --rows the whole rows before the cut
    // are answered, the cut one is not.
    {"FileShrinks", kSort, kLongText, 1, "", kShrank,
     Shrinking(kLongText.size() / 2), kLongText.size()},
    {"FileShrinksToAnArray", kSort, kTwoArrays, 1, "", kShrank, Shrinking(19),
     kTwoArrays.size()},
    {"StandardInputShrinks", kSort + " <", kTwoArrays, 1, "",
     "cannot read standard input: it shrank while being read", Shrinking(19),
     kTwoArrays.size()},
    {"RowsFileShrinks", kSortRows, kManyRows, 1, kManyResultsBeforeCut, kShrank,
     Shrinking(kManyRowsCut + 3), kManyRows.size()},
    {"RowsFileShrinksAtARowsEnd", kSortRows + " <", kManyRows, 1,
     kManyResultsBeforeCut, kShrank, Shrinking(kManyRowsCut), kManyRows.size()},
    {"LongRowShrinks", kSortRows, kLongRows, 1, "1\n2\n", kShrank,
     Shrinking(kLongRowsCut), kLongRows.size()},

    // A file that grows after the host has measured it: read no further
    // than the size measured, so that neither the rows appended nor the
    // part of one are answered, nor is the text of one call longer.
    {"RowsFileGrowsByAHalfRow", kSortRows, kManyRows, 0, kManyResults,
     "rows: 150000", Growing(kHalfRow), kManyRows.size()},
    {"RowsFileGrowsByRows", kSortRows, kManyRows, 0, kManyResults,
     "rows: 150000", Growing(Row("x") + Row("y")), kManyRows.size()},
    {"RowsStandardInputGrows", kSortRows + " <", kManyRows, 0, kManyResults,
     "rows: 150000", Growing(kHalfRow), kManyRows.size()},
    // Its last line, without a new line, is answered as the file held it.
    {"LastRowGrows", kSortRows, kLongRows, 0, "1\n2\n3\n4\n", "rows: 4",
     Growing("x\n"), kLongRows.size()},
    {"LongLastRowGrows", kSortRows, kLongLastRow, 0, "1\n2\n", "rows: 2",
     Growing("x\n"), kLongLastRow.size()},
    {"FileGrows", kSort, kLongText, 0, "1,2\n", "", Growing(" x"),
     kLongText.size()},
    {"StandardInputGrows", kSort + " <", kTwoArrays, 0, "2\n", "",
     Growing(" x"), kTwoArrays.size()},

    // One result per row: a result that holds the row end is refused, after
    // the results before it; -z ends rows and results with NUL, so that
    // both may hold new lines.
    {"ResultHoldsNewLine", kSortRows, kNewLineValueRows, 1, "1\n",
     "the result of row 2 holds a new line and cannot be written as one line"},
    {"ZeroTerminated", kSortRows + " -z", kNewLineValueRowsZ, 0,
     "x\ny\0001\000"sv, "rows: 2"},
    {"ZeroTerminatedLongName", kSortRows + " --zero-terminated",
     "[\n{\"k\":\"b\",\"v\":\"2\"},\r\n{\"k\":\"a\",\"v\":\"1\"}\n]\0"
     "not json\0\0[{\"k\":\"x\",\"v\":\"9\"}]"sv,
     0, "1,2\0\0\0009\0"sv, "rows: 4"},
    {"ZeroTerminatedResultHoldsNul", kSortRows + " -z", kNulValueRowsZ, 1,
     "1\0"sv,
     "the result of row 2 holds a NUL byte and cannot be written as one row"},
    {"ZeroTerminatedFunction", kTrim + "--function trim --rows -z",
     " a \n\0\0 b\r\0"sv, 0, "a\0\0b\0"sv, "rows: 3"},
    {"ZeroTerminatedManyRows", kSortRows + " -z", kManyRowsZ, 0, kManyResultsZ,
     "rows: 150000"},
    {"ZeroTerminatedManyRowsFromPipe", kSortRows + " -z", kManyRowsZ, 0,
     kManyResultsZ, "rows: 150000", kFromPipe},
    {"ZeroTerminatedLongRows", kSortRows + " -z", kLongRowsZ, 0,
     "1\0002\0003\0004\0"sv, "rows: 4"},
    {"ZeroTerminatedLongRowsFromPipe", kSortRows + " -z", kLongRowsZ, 0,
     "1\0002\0003\0004\0"sv, "rows: 4", kFromPipe},
    {"ZeroTerminatedWithoutRows", kSort + " -z", "[]", 2, "",
     "--zero-terminated goes with --rows"},

    // Write errors: a message, and in --rows no further reading.
    {"FullDevice", kSort, kFirstRow, 1, "",
     "cannot write standard output: No space left on device", kFullDevice},
    {"FullDeviceRows", kSortRows, kManyRows, 1, "",
     "cannot write standard output: No space left on device",
     kFullDevice + kStopsEarly},
    {"HelpToFullDevice", "--help", "", 1, "",
     "cannot write standard output: No space left on device", kFullDevice},
    {"ClosedStdout", kSort, kFirstRow, 1, "",
     "cannot write standard output: Bad file descriptor", kClosedStdout},
    {"ClosedStdoutRows", kSortRows, kManyRows, 1, "",
     "cannot write standard output: Bad file descriptor",
     kClosedStdout + kStopsEarly},
    {"ReaderLeavesRows", kSortRows, kManyRows, 1, "",
     "cannot write standard output: Broken pipe", kReaderLeaves + kStopsEarly},
};

void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

// Where the sparse files go: /dev/shm, from which a hole of 4 GiB reads in
// a fraction of a second, or else the tests' temporary directory.
std::string ScratchPath(const char* name) {
  const std::string dir =
      access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : ::testing::TempDir();
  return dir + "host_cli_test_" + name + "_" + std::to_string(getpid());
}

// A sparse file of size bytes that starts with start; removed with the
// object.
struct SparseFile {
  SparseFile(const std::string& path, const std::string& start, uint64_t size)
      : path(path) {
    std::ofstream(path, std::ios::binary) << start;
    ok = truncate(path.c_str(), static_cast<off_t>(size)) == 0;
  }
  ~SparseFile() { std::remove(path.c_str()); }
  std::string path;
  bool ok;
};

// The case's shell line with the host's command line in it.
std::string Command(const CliCase& c, const std::string& file) {
  std::string host = std::string("'") + UDF_HOST + "' " + c.args;
  if (!file.empty()) host += " '" + file + "'";
  std::string line = c.shell;
  line.replace(line.find("%s"), 2, host);
  return "{ " + line + "; }";
}

class HostCliTest : public ::testing::TestWithParam<CliCase> {};

TEST_P(HostCliTest, Run) {
  const CliCase& c = GetParam();
#ifdef ZELVORA_SANITIZED
  if (c.shell.find("ulimit -v") != std::string::npos) {
    GTEST_SKIP() << "a sanitized build needs more address space than any "
                    "limit that shows the fault";
  }
#endif
  CommandResult r;
  if (c.file_size != 0) {
    const SparseFile file(ScratchPath(c.name), std::string(c.input),
                          c.file_size);
    ASSERT_TRUE(file.ok) << file.path;
    r = RunCommand(Command(c, file.path), "");
  } else {
    r = RunCommand(Command(c, ""), std::string(c.input));
  }
  EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
  if (c.out_is_part) {
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
  } else if (r.out.size() + c.out.size() <= 4096) {
    EXPECT_EQ(r.out, c.out);
  } else {
    // GoogleTest's line diff of two long texts would take gigabytes.
    const auto differ =
        std::mismatch(r.out.begin(), r.out.end(), c.out.begin(), c.out.end());
    EXPECT_TRUE(r.out == c.out)
        << "standard output of " << r.out.size() << " bytes, expected "
        << c.out.size() << "; they differ from byte "
        << (differ.first - r.out.begin());
  }
  EXPECT_NE(r.err.find(c.err_contains), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Cli, HostCliTest, ::testing::ValuesIn(kCliCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
