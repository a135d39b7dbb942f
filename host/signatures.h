// The signatures that zelvora_add_udf() builds into a UDF library, in its
// section .zelvora_udf: a line per function, its name, its result's kind and
// its arguments' kinds, separated by tabs (udf/bindings/signature.h).
#ifndef ZELVORA_HOST_SIGNATURES_H_
#define ZELVORA_HOST_SIGNATURES_H_

#include <string>
#include <vector>

#include "udf/bindings/signature.h"

namespace zelvora {
namespace host {

struct Signature {
  std::string name;
  udf::Kind result;
  std::vector<udf::Kind> arguments;
};

// Reads the signatures of the ELF shared library at path into *signatures,
// which stays empty for a library without the section. False, with *error
// set, when the file cannot be read as an ELF file or the section holds a
// line that is no signature.
bool ReadSignatures(const std::string& path, std::vector<Signature>* signatures,
                    std::string* error);

// The name of a kind, as a signature line writes it.
const char* KindName(udf::Kind kind);

}  // namespace host
}  // namespace zelvora

#endif  // ZELVORA_HOST_SIGNATURES_H_
