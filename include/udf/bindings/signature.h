// The engine bindings' view of a UDF: the kinds of its arguments and of its
// result, deduced from the function's C++ type.
//
// A UDF's type is void(UDFContext*, ARG..., RESULT*): the context first and
// the result last, as a pointer. An ARG is a string (StringRef* or const
// StringRef*) or one of the value kinds below, passed by value; RESULT is
// StringRef or a value kind:
//
//   kind       C++ type                     its text in a signature line
//   string     StringRef* (const or not)    string (const-string)
//   int32      int32_t                      int32
//   int64      int64_t                      int64
//   double     double                       double
//   bool       bool                         bool
//   date       zelvora::base::Date          date
//   timestamp  zelvora::base::Timestamp     timestamp
//
// ZELVORA_UDF_DESCRIBE(f), in a translation unit that declares f, writes f's
// signature line into the object's section .zelvora_udf, from which
// zelvora_add_udf() reads it at build time: the name, the result's kind and
// each argument's kind, separated by tabs and ended by a newline. A
// parameter of any other type is written as ?, which the build reports.
#ifndef ZELVORA_UDF_BINDINGS_SIGNATURE_H_
#define ZELVORA_UDF_BINDINGS_SIGNATURE_H_

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>

#include "base/type.h"
#include "udf/zelvora_udf.h"

namespace zelvora {
namespace udf {

enum class Kind { kString, kInt32, kInt64, kDouble, kBool, kDate, kTimestamp };

// ArgumentOf<P>: what the bindings know of a parameter of type P. Value is
// what a binding reads an engine's value into; Pass(value) is what the UDF
// is called with.
template <typename P>
struct ArgumentOf {
  static constexpr bool kSupported = false;
  static constexpr const char kName[] = "?";
};

struct StringArgument {
  static constexpr bool kSupported = true;
  static constexpr Kind kKind = Kind::kString;
  using Value = base::StringRef;
  static base::StringRef* Pass(base::StringRef& value) { return &value; }
};

template <>
struct ArgumentOf<base::StringRef*> : StringArgument {
  static constexpr const char kName[] = "string";
};
template <>
struct ArgumentOf<const base::StringRef*> : StringArgument {
  static constexpr const char kName[] = "const-string";
};

#define ZELVORA_UDF_VALUE_KIND(type, kind, name)   \
  template <>                                      \
  struct ArgumentOf<type> {                        \
    static constexpr bool kSupported = true;       \
    static constexpr Kind kKind = kind;            \
    static constexpr const char kName[] = name;    \
    using Value = type;                            \
    static type Pass(type value) { return value; } \
  };                                               \
  template <>                                      \
  struct ResultOf<type*> {                         \
    static constexpr bool kSupported = true;       \
    static constexpr Kind kKind = kind;            \
    static constexpr const char kName[] = name;    \
    using Value = type;                            \
  };

// ResultOf<R>: the same for the result pointer R.
template <typename R>
struct ResultOf {
  static constexpr bool kSupported = false;
  static constexpr const char kName[] = "?";
};
template <>
struct ResultOf<base::StringRef*> {
  static constexpr bool kSupported = true;
  static constexpr Kind kKind = Kind::kString;
  static constexpr const char kName[] = "string";
  using Value = base::StringRef;
};

ZELVORA_UDF_VALUE_KIND(int32_t, Kind::kInt32, "int32")
ZELVORA_UDF_VALUE_KIND(int64_t, Kind::kInt64, "int64")
ZELVORA_UDF_VALUE_KIND(double, Kind::kDouble, "double")
ZELVORA_UDF_VALUE_KIND(bool, Kind::kBool, "bool")
ZELVORA_UDF_VALUE_KIND(base::Date, Kind::kDate, "date")
ZELVORA_UDF_VALUE_KIND(base::Timestamp, Kind::kTimestamp, "timestamp")
#undef ZELVORA_UDF_VALUE_KIND

// Udf<F>: the parts of a UDF's function pointer type F. Not defined for a
// type that has no context first or no parameter after it.
template <typename F>
struct Udf;

template <typename... P>
struct Udf<void (*)(base::UDFContext*, P...)> {
  static_assert(sizeof...(P) >= 1, "a UDF takes its result last");
  static constexpr size_t kArguments = sizeof...(P) - 1;
  template <size_t I>
  using Parameter = std::tuple_element_t<I, std::tuple<P...>>;
  template <size_t I>
  using Argument = ArgumentOf<Parameter<I>>;
  using Result = ResultOf<Parameter<kArguments>>;
};

template <typename... P>
struct Udf<void (*)(base::UDFContext*, P...) noexcept>
    : Udf<void (*)(base::UDFContext*, P...)> {};

namespace internal {
template <typename F, typename I>
struct ValuesOf;
template <typename F, size_t... I>
struct ValuesOf<F, std::index_sequence<I...>> {
  using Type = std::tuple<typename Udf<F>::template Argument<I>::Value...>;
};
}  // namespace internal

// The values that a binding reads the arguments of a UDF of type F into, in
// order.
template <typename F>
using Values = typename internal::ValuesOf<
    F, std::make_index_sequence<Udf<F>::kArguments>>::Type;

// Calls f with the context, the values read for its arguments and out.
template <auto f, typename Values, size_t... I>
void CallWith(base::UDFContext* ctx, Values& values,
              typename Udf<decltype(f)>::Result::Value* out,
              std::index_sequence<I...>) {
  f(ctx, Udf<decltype(f)>::template Argument<I>::Pass(std::get<I>(values))...,
    out);
}

template <auto f>
void Call(base::UDFContext* ctx, Values<decltype(f)>& values,
          typename Udf<decltype(f)>::Result::Value* out) {
  CallWith<f>(ctx, values, out,
              std::make_index_sequence<Udf<decltype(f)>::kArguments>());
}

namespace internal {

// A signature line, built at compile time; its bytes are all of data, with
// no terminator, so that lines laid one after another in a section read as
// one text.
template <size_t N>
struct Line {
  char data[N];
};

constexpr size_t Length(const char* s) {
  size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

template <typename F, size_t... I>
constexpr size_t KindsLength(std::index_sequence<I...>) {
  return ((Length(Udf<F>::Result::kName) + 1) + ... +
          (Length(Udf<F>::template Argument<I>::kName) + 1));
}

template <typename F>
constexpr size_t KindsLength() {
  return KindsLength<F>(std::make_index_sequence<Udf<F>::kArguments>());
}

constexpr void Append(char* out, size_t* at, const char* s) {
  for (size_t i = 0; s[i] != '\0'; ++i) out[(*at)++] = s[i];
}

template <typename F, size_t N, size_t... I>
constexpr Line<N - 1 + KindsLength<F>() + 1> SignatureLine(
    const char (&name)[N], std::index_sequence<I...>) {
  Line<N - 1 + KindsLength<F>() + 1> line{};
  size_t at = 0;
  Append(line.data, &at, name);
  line.data[at++] = '\t';
  Append(line.data, &at, Udf<F>::Result::kName);
  ((line.data[at++] = '\t',
    Append(line.data, &at, Udf<F>::template Argument<I>::kName)),
   ...);
  line.data[at++] = '\n';
  return line;
}

}  // namespace internal

// The signature line of the UDF name, of function pointer type F.
template <typename F, size_t N>
constexpr auto SignatureLine(const char (&name)[N]) {
  return internal::SignatureLine<F>(
      name, std::make_index_sequence<Udf<F>::kArguments>());
}

}  // namespace udf
}  // namespace zelvora

#define ZELVORA_UDF_DESCRIBE(f)                                        \
  __attribute__((used, section(".zelvora_udf"))) static constexpr auto \
      zelvora_udf_signature_##f =                                      \
          ::zelvora::udf::SignatureLine<decltype(&f)>(#f);

#endif  // ZELVORA_UDF_BINDINGS_SIGNATURE_H_
