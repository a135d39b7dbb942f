// The fuzzer's input format: how the bytes that libFuzzer hands over stand
// for the arguments of one call.
//
//   byte 0      bit 0: desc; bit 1: column is the order name; bits 2-7: the
//               count c, where 62 stands for INT32_MIN, 63 for -1 and any
//               other value for itself
//   ORDER '\n'  the sort field name
//   COLUMN '\n' the value field name
//   JSON        the rest: the JSON text
//
// A missing part is empty. No JSON key holds a raw line feed, so the
// separators take nothing away from the names.
#ifndef ZELVORA_FUZZ_FUZZ_INPUT_H_
#define ZELVORA_FUZZ_FUZZ_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "support/call.h"

namespace zelvora {
namespace fuzz {

// The call that the input stands for; every input stands for one.
kit::Args Decode(const uint8_t* data, size_t size);

// The input that stands for args, or nullopt when the format cannot hold
// them: a count other than 0 to 61, -1 and INT32_MIN, or a name with a line
// feed.
std::optional<std::string> Encode(const kit::Args& args);

}  // namespace fuzz
}  // namespace zelvora

#endif  // ZELVORA_FUZZ_FUZZ_INPUT_H_
