// simdjson 3.0.1's On-Demand parser takes its buffers with new (std::nothrow)
// and so cannot throw: a failed index or depth buffer comes back as MEMALLOC,
// which iterate() reports like bad text, and a failed string buffer (or, in
// a build with simdjson's development checks, position stack) is not
// checked at all, so that parsing would write through a null pointer. The
// parser is therefore allocated here, before iterate(), and all of them are
// checked. The string buffer is also where the function's keys and values
// lie, which it holds as places in it. Those buffers are private members: an
// explicit instantiation may name them (access is not checked there), so that a
// simdjson that renames one or changes its type stops this file compiling
// rather than silently dropping the check.
#include "allocate_parser.h"

#include <cstdint>
#include <memory>
#include <new>

namespace zelvora::internal {
namespace {

using Parser = simdjson::ondemand::parser;
template <typename Tag, typename Tag::Member member>
struct MemberAccess {
  friend typename Tag::Member MemberOf(Tag) { return member; }
};
struct StringBuffer {
  using Member = std::unique_ptr<uint8_t[]> Parser::*;
  friend Member MemberOf(StringBuffer);
};
template struct MemberAccess<StringBuffer, &Parser::string_buf>;
#if SIMDJSON_DEVELOPMENT_CHECKS
struct StartPositions {
  using Member =
      std::unique_ptr<simdjson::ondemand::token_position[]> Parser::*;
  friend Member MemberOf(StartPositions);
};
template struct MemberAccess<StartPositions, &Parser::start_positions>;
#endif

}  // namespace

simdjson::error_code AllocateParser(Parser& parser, size_t capacity) {
  const simdjson::error_code error = parser.allocate(capacity);
  bool allocated = error != simdjson::MEMALLOC;
  if (error == simdjson::SUCCESS) {
    allocated = parser.*MemberOf(StringBuffer{}) != nullptr;
#if SIMDJSON_DEVELOPMENT_CHECKS
    allocated = allocated && parser.*MemberOf(StartPositions{}) != nullptr;
#endif
  }
  if (!allocated) throw std::bad_alloc();
  return error;
}

const char* StringBufferOf(const Parser& parser) {
  return reinterpret_cast<const char*>(
      (parser.*MemberOf(StringBuffer{})).get());
}

}  // namespace zelvora::internal
