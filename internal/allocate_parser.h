// AllocateParser: readies a simdjson On-Demand parser for a text, throwing
// std::bad_alloc when it cannot get its memory; StringBufferOf: where it puts
// the strings it decodes.
#ifndef ZELVORA_INTERNAL_ALLOCATE_PARSER_H_
#define ZELVORA_INTERNAL_ALLOCATE_PARSER_H_

#include <cstddef>

#include "simdjson.h"

namespace zelvora::internal {

// Makes parser ready for a text of capacity bytes. Throws std::bad_alloc
// when any of its buffers could not be had; returns any other error (a text
// too large, a kernel that cannot run here).
simdjson::error_code AllocateParser(simdjson::ondemand::parser& parser,
                                    size_t capacity);

// Where an allocated parser writes the strings it decodes, one after
// another. A decoded string is never longer than its JSON text, so that the
// strings of a text, each decoded once, lie within the buffer's first
// text-size bytes.
const char* StringBufferOf(const simdjson::ondemand::parser& parser);

}  // namespace zelvora::internal

#endif  // ZELVORA_INTERNAL_ALLOCATE_PARSER_H_
