// Writes every row of the case tables (tests/cases) into DIR in the fuzzer's
// input format (fuzz_input.h), one file a row named FAMILY.ROW: the seed
// corpus, which the build writes afresh.
//
//   write_seeds DIR
//
// Rows of more than 128 KiB are left out: libFuzzer takes its length limit
// from the largest seed, and a limit of megabytes would slow every
// mutation. A row that the format cannot hold, or a file name that two rows
// would share, stops the writer with an error.
#include <cstdio>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "cases/cases.h"
#include "fuzz_input.h"

namespace {

const size_t kLongest = size_t{128} << 10;

// name with every byte outside [A-Za-z0-9._-] as '_'.
std::string FileName(std::string name) {
  for (char& c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                       c == '-';
    if (!plain) c = '_';
  }
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_seeds DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::set<std::string> names;
  int written = 0, too_long = 0;
  for (const zelvora::cases::Family& family : zelvora::cases::AllFamilies()) {
    for (const zelvora::kit::Case& row : family.rows()) {
      const std::string name = std::string(family.name) + "." + row.name;
      const std::optional<std::string> input = zelvora::fuzz::Encode(row.args);
      if (!input) {
        std::fprintf(stderr,
                     "write_seeds: %s: the input format cannot hold "
                     "its count or names\n",
                     name.c_str());
        return 1;
      }
      if (input->size() > kLongest) {
        ++too_long;
        continue;
      }
      const std::string file = FileName(name);
      if (!names.insert(file).second) {
        std::fprintf(stderr, "write_seeds: two rows make %s\n", file.c_str());
        return 1;
      }
      std::ofstream out(dir + "/" + file, std::ios::binary);
      out << *input;
      if (!out.flush()) {
        std::fprintf(stderr, "write_seeds: cannot write %s/%s\n", dir.c_str(),
                     file.c_str());
        return 1;
      }
      ++written;
    }
  }
  std::printf("%d seeds in %s; %d rows longer than 128 KiB left out\n", written,
              dir.c_str(), too_long);
  return 0;
}
