// Writes the seed corpus, which the build writes afresh, into DIR in the
// fuzzer's input format (fuzz_input.h), one file a seed: every row of the
// case tables (tests/cases), named FAMILY.ROW, and the shapes that the key
// sort's paths branch on (internal/key_sort.h), named key_sort.*.
//
//   write_seeds DIR
//
// Seeds of more than 128 KiB are left out: libFuzzer takes its length limit
// from the largest seed, and a limit of megabytes would slow every
// mutation. A seed that the format cannot hold, or a file name that two
// seeds would share, stops the writer with an error.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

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

// The key of distinct number d: as long as one of the sizes around the
// rank's 8 bytes and the 16 that the pair holds, all 'k' but one byte, at
// the place given (the first, the eighth, the sixteenth or the last, as the
// size allows), which is a letter of d's, 'k' among them. So the keys share
// long prefixes, differ in the rank, past it or past 16 bytes, and some are
// prefixes of others; the empty keys are all one key.
std::string Key(size_t d, size_t place) {
  static const size_t kSizes[] = {0, 1, 7, 8, 9, 15, 16, 17, 40};
  const size_t size = kSizes[d % std::size(kSizes)];
  std::string key(size, 'k');
  if (size != 0) {
    key[std::min(place, size - 1)] =
        static_cast<char>('a' + d / std::size(kSizes) % 26);
  }
  return key;
}

// A document of count pairs {"k":KEY,"v":"I"}, I counting from 0, whose
// keys are Key(d, place) for keys numbers d, in ascending, descending or
// mixed order; *distinct is set to its count of distinct keys.
std::string Document(size_t count, size_t keys, size_t place,
                     const std::string& order, size_t* distinct) {
  std::vector<std::pair<std::string, size_t>> pairs;
  for (size_t i = 0; i < count; ++i) {
    // Mixed: a scattered key for each pair.
    const size_t d = order == "mixed" ? i * 2654435761u % keys : i % keys;
    pairs.emplace_back(Key(d, place), i);
  }
  if (order != "mixed") {
    std::stable_sort(
        pairs.begin(), pairs.end(), [&](const auto& a, const auto& b) {
          return order == "ascending" ? a.first < b.first : b.first < a.first;
        });
  }
  std::string json = "[";
  std::set<std::string> seen;
  for (const auto& [key, value] : pairs) {
    if (json.size() > 1) json += ',';
    json += "{\"k\":\"" + key + "\",\"v\":\"" + std::to_string(value) + "\"}";
    seen.insert(key);
  }
  *distinct = seen.size();
  return json + ']';
}

// The documents of each count of pairs, each place of Key's letter and each
// order, each key once or about three times; each document with n of 0, 1,
// its count of distinct keys (up to 61, the input format's most) and -1, in
// both directions. The counts lie on both sides of each of the sort's
// thresholds.
std::vector<std::pair<std::string, zelvora::kit::Args>> KeySortShapes() {
  static const size_t kCounts[] = {0,  1,  2,  15, 16,   17,   31,  32,
                                   33, 63, 64, 65, 1023, 1024, 1025};
  static const size_t kPlaces[] = {0, 7, 15, 40};
  static const char* const kOrders[] = {"ascending", "descending", "mixed"};
  std::vector<std::pair<std::string, zelvora::kit::Args>> shapes;
  size_t doc = 0;
  for (const size_t count : kCounts) {
    for (const size_t place : kPlaces) {
      for (const std::string order : kOrders) {
        for (const bool repeated : {false, true}) {
          const size_t keys = repeated ? (count + 2) / 3 : count;
          size_t distinct;
          const std::string json =
              Document(count, keys, place, order, &distinct);
          const int32_t ns[] = {
              0, 1, static_cast<int32_t>(std::min<size_t>(distinct, 61)), -1};
          for (const bool desc : {false, true}) {
            zelvora::kit::Args args;
            args.json = json;
            args.n = ns[(doc + 2 * desc) % std::size(ns)];
            args.desc = desc;
            shapes.emplace_back("key_sort." + std::to_string(count) + ".at" +
                                    std::to_string(place) + "." + order +
                                    (repeated ? ".repeated" : ".distinct") +
                                    ".n" + std::to_string(args.n) +
                                    (desc ? ".desc" : ".asc"),
                                args);
          }
          ++doc;
        }
      }
    }
  }
  return shapes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_seeds DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::vector<std::pair<std::string, zelvora::kit::Args>> seeds;
  for (const zelvora::cases::Family& family : zelvora::cases::AllFamilies()) {
    for (const zelvora::kit::Case& row : family.rows()) {
      seeds.emplace_back(std::string(family.name) + "." + row.name, row.args);
    }
  }
  for (auto& shape : KeySortShapes()) seeds.push_back(std::move(shape));

  std::set<std::string> names;
  int written = 0, too_long = 0;
  for (const auto& [name, args] : seeds) {
    const std::optional<std::string> input = zelvora::fuzz::Encode(args);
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
      std::fprintf(stderr, "write_seeds: two seeds make %s\n", file.c_str());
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
  std::printf("%d seeds in %s; %d longer than 128 KiB left out\n", written,
              dir.c_str(), too_long);
  return 0;
}
