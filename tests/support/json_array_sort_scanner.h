// The scanner build of json_array_sort: a second oracle, a plain scanner of
// its own that shares no JSON parser with the function (no simdjson, no
// other JSON library). It implements the documented behaviour directly, so
// that a fault of the parser's own lookups, which the reference build shares,
// shows as a difference. The fuzzer and the differential test hold the
// function to it.
#ifndef ZELVORA_TESTS_SUPPORT_JSON_ARRAY_SORT_SCANNER_H_
#define ZELVORA_TESTS_SUPPORT_JSON_ARRAY_SORT_SCANNER_H_

#include <cstdint>
#include <string_view>

#include "udf/zelvora_udf.h"

namespace zelvora {
namespace scanner {

// Whether every simdjson kernel reads json alike, which is where the
// scanner judges. The kernels differ, each within its own rules, on:
// - outside strings: bytes that are not valid UTF-8, and a quote glued to
//   the end of a bare word (a byte that is neither blank nor one of
//   []{},:), are rejected up front by the vector kernels and passed by the
//   portable one; a raw control byte other than the four blanks is a word
//   byte to the portable kernel, while the vector kernels' byte classes
//   read some of them as blanks or punctuation (0x0C as ",", 0x1A as ":");
// - inside strings, the byte after a backslash: a raw control byte is
//   rejected by the vector kernels and passed by the portable one; a
//   non-ASCII byte is rejected as bad UTF-8 by the portable kernel and
//   passed by the vector ones (the bad escape fails only if that string is
//   read).
// Bytes that are not UTF-8 inside strings are rejected by all of them.
bool KernelsReadAlike(std::string_view json);

// Gives what json_array_sort gives, and takes what it takes from ctx->pool,
// for a text that every kernel reads alike (KernelsReadAlike); on other
// text its result means nothing.
void json_array_sort_scanner(base::UDFContext* ctx, base::StringRef* json_array,
                             base::StringRef* order, base::StringRef* column,
                             int32_t n, bool desc, base::StringRef* out);

}  // namespace scanner
}  // namespace zelvora

#endif  // ZELVORA_TESTS_SUPPORT_JSON_ARRAY_SORT_SCANNER_H_
