/*
 * Builds the array text in one pass from a single seeded generator, so adding, dropping or
 * reordering a draw shifts every later one and changes the text a seed gives.
 */
#include "workload.h"

#include <random>
#include <vector>

namespace zelvora {
namespace bench {

namespace {

std::string RandomText(std::mt19937_64& rng, size_t min_len, size_t max_len) {
  static const char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  // The + 1 makes max_len reachable: 8 and 12 give rng() % 5, so 8 to 12 characters.
  const size_t len = min_len + rng() % (max_len - min_len + 1);
  std::string s;
  for (size_t i = 0; i < len; ++i) s += kAlphabet[rng() % 36];
  return s;
}

}  // namespace

std::string MakeDocument(size_t objects, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<std::string> keys;
  keys.reserve(objects);
  std::string doc = "[";
  for (size_t i = 0; i < objects; ++i) {
    // The empty test comes first, so the first object makes no repeat draw and the modulo below
    // never divides by zero.
    const bool repeat = !keys.empty() && rng() % 10 == 0;
    keys.push_back(repeat ? keys[rng() % keys.size()] : RandomText(rng, 8, 12));
    const std::string val = rng() % 20 == 0
                                ? std::to_string(rng() % 100000)
                                : "\"item-" + RandomText(rng, 6, 10) + "\"";
    if (i != 0) doc += ",";
    doc += "{\"id\":" + std::to_string(i) + ",\"" + kOrder + "\":\"" +
           keys.back() + "\",\"" + kColumn + "\":" + val +
           ",\"qty\":" + std::to_string(rng() % 100) + "}";
  }
  return doc + "]";
}

}  // namespace bench
}  // namespace zelvora
