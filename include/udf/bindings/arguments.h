// Default arguments: what a binding calls a UDF with for the trailing
// arguments that a call leaves out, read from their texts in ARGUMENTS
// (zelvora_add_udf()) as udf/bindings/values.h reads a value's text.
#ifndef ZELVORA_UDF_BINDINGS_ARGUMENTS_H_
#define ZELVORA_UDF_BINDINGS_ARGUMENTS_H_

#include <cstddef>
#include <string_view>
#include <tuple>

#include "udf/bindings/signature.h"
#include "udf/bindings/values.h"

namespace zelvora {
namespace udf {

// Sets each argument from given on of values (a call's, of a UDF of type F)
// to its default, texts[i] for argument i. False when an argument that the
// call leaves out has no default (a null text) or its text is none of its
// kind; a string default points into its text.
template <typename F, size_t I = 0>
bool ReadDefaults(Values<F>& values, size_t given, const char* const* texts) {
  if constexpr (I == Udf<F>::kArguments) {
    return true;
  } else {
    if (I >= given &&
        (texts[I] == nullptr ||
         !ParseText(std::string_view(texts[I]), &std::get<I>(values)))) {
      return false;
    }
    return ReadDefaults<F, I + 1>(values, given, texts);
  }
}

}  // namespace udf
}  // namespace zelvora

#endif  // ZELVORA_UDF_BINDINGS_ARGUMENTS_H_
