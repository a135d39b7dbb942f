/*
 * Turns fuzzer bytes into call arguments and back. Decode takes any bytes, cutting a control byte
 * and two lines off the front; Encode writes the same layout and refuses arguments that would
 * decode differently.
 */
#include "fuzz_input.h"

#include <string_view>

namespace zelvora {
namespace fuzz {

namespace {

const int kMinCount = 62;     // the count for INT32_MIN
const int kAllCount = 63;     // the count for -1
const uint8_t kDesc = 1;      // bit 0
const uint8_t kSameName = 2;  // bit 1

// The bytes up to the next '\n' (or the end); steps over the '\n'.
std::string_view NextLine(std::string_view& rest) {
  const size_t nl = rest.find('\n');
  // With no '\n' left, nl is npos and substr takes the whole remainder, so later parts come out
  // empty.
  const std::string_view line = rest.substr(0, nl);
  rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
  return line;
}

}  // namespace

kit::Args Decode(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const uint8_t control = size == 0 ? 0 : data[0];
  if (size != 0) rest.remove_prefix(1);
  const std::string_view order = NextLine(rest);
  // Read even when kSameName discards it, so the JSON starts after the second '\n' either way.
  const std::string_view column_line = NextLine(rest);
  const int count = control >> 2;
  kit::Args args;
  args.json = std::string(rest);
  args.order = std::string(order);
  args.column = std::string((control & kSameName) ? order : column_line);
  args.n = count == kMinCount ? INT32_MIN : count == kAllCount ? -1 : count;
  args.desc = (control & kDesc) != 0;
  return args;
}

std::optional<std::string> Encode(const kit::Args& args) {
  int count = args.n;
  if (args.n == INT32_MIN) {
    count = kMinCount;
  } else if (args.n == -1) {
    count = kAllCount;
  } else if (args.n < 0 || args.n >= kMinCount) {
    // Counts 62 and 63 end here too, since their codes are taken.
    return std::nullopt;
  }
  if (args.order.find('\n') != std::string::npos ||
      args.column.find('\n') != std::string::npos) {
    return std::nullopt;
  }
  // Count 10 with equal names and desc gives 40 | 2 | 1 = 43; the largest, 252 | 3 = 255, still
  // fits the byte.
  const uint8_t control = static_cast<uint8_t>(
      count << 2 | (args.order == args.column ? kSameName : 0) |
      (args.desc ? kDesc : 0));
  return std::string(1, static_cast<char>(control)) + args.order + '\n' +
         args.column + '\n' + args.json;
}

}  // namespace fuzz
}  // namespace zelvora
