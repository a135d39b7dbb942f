// AllocateParser: readies a simdjson On-Demand parser for a text, throwing
// std::bad_alloc when it cannot get its memory.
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

}  // namespace zelvora::internal

#endif  // ZELVORA_INTERNAL_ALLOCATE_PARSER_H_
