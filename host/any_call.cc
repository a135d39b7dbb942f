/*
 * Calls a C function whose signature is known only at run time, through libffi. The constructor
 * builds the argument types and addresses once; after that, Read turns text into an argument's
 * value, Call runs the function, and Result turns what it wrote into text. The addresses handed to
 * libffi point into the object's own slots and values, so those vectors must not be resized after
 * construction.
 */
#include "any_call.h"

#include <charconv>

#include "udf/bindings/values.h"

namespace zelvora {
namespace host {
namespace {

using udf::Kind;

// The libffi type of a kind. A Date and a Timestamp are structs of one
// int32_t and one int64_t, which the x86-64 calling convention passes as
// that integer.
ffi_type* TypeOf(Kind kind) {
  switch (kind) {
    case Kind::kString:
      return &ffi_type_pointer;
    case Kind::kInt32:
    case Kind::kDate:
      return &ffi_type_sint32;
    case Kind::kInt64:
    case Kind::kTimestamp:
      return &ffi_type_sint64;
    case Kind::kDouble:
      return &ffi_type_double;
    case Kind::kBool:
      return &ffi_type_uint8;
  }
  return &ffi_type_void;
}

}  // namespace

// The function takes the context first, then the arguments, then a pointer to its result, hence
// two slots more than arguments. For a string and an int32, the addresses are those of slots 0 and
// 1, of the second value, and of slot 3; slot 2 stays unused.
AnyCall::AnyCall(const Signature& signature, void* function)
    : signature_(signature),
      function_(function),
      values_(signature.arguments.size()),
      slots_(signature.arguments.size() + 2) {
  const size_t n = signature.arguments.size();
  types_.push_back(&ffi_type_pointer);
  addresses_.push_back(&slots_[0]);
  for (size_t i = 0; i < n; ++i) {
    const Kind kind = signature.arguments[i];
    types_.push_back(TypeOf(kind));
    // libffi wants the address of each argument. A string goes by pointer, so the slot holds that
    // pointer and the slot's address is passed.
    if (kind == Kind::kString) {
      slots_[i + 1] = &values_[i].string;
      addresses_.push_back(&slots_[i + 1]);
    } else {
      addresses_.push_back(&values_[i]);
    }
  }
  types_.push_back(&ffi_type_pointer);
  slots_[n + 1] = &result_;
  addresses_.push_back(&slots_[n + 1]);
  // The prepared cif_ keeps the pointer to the types, so types_ must stay unchanged as long as
  // cif_ is used.
  ready_ =
      ffi_prep_cif(&cif_, FFI_DEFAULT_ABI, static_cast<unsigned>(types_.size()),
                   &ffi_type_void, types_.data()) == FFI_OK;
}

// Counts i from 0, while the message counts from 1. The error is written only on failure.
bool AnyCall::Read(size_t i, std::string_view text, std::string* error) {
  Value& value = values_[i];
  bool read = false;
  const char* wanted = "";
  switch (signature_.arguments[i]) {
    case Kind::kString:
      read = udf::ParseText(text, &value.string);
      wanted = "a text of at most 4294967295 bytes";
      break;
    case Kind::kInt32:
      read = udf::ParseText(text, &value.int32);
      wanted = "an integer from -2147483648 to 2147483647";
      break;
    case Kind::kInt64:
      read = udf::ParseText(text, &value.int64);
      wanted = "a 64-bit integer";
      break;
    case Kind::kDouble:
      read = udf::ParseText(text, &value.real);
      wanted = "a finite number";
      break;
    case Kind::kBool:
      read = udf::ParseText(text, &value.truth);
      wanted = "0, 1, true or false";
      break;
    case Kind::kDate:
      read = udf::ParseText(text, &value.date);
      wanted = "a date YYYY-MM-DD from 0001-01-01 to 9999-12-31";
      break;
    case Kind::kTimestamp:
      read = udf::ParseText(text, &value.timestamp);
      wanted =
          "a timestamp YYYY-MM-DD[ HH:MM[:SS[.fraction]]] from 1970 to 9999";
      break;
  }
  if (!read) {
    *error = signature_.name + ": argument " + std::to_string(i + 1) +
             " must be " + wanted + ", not '" + std::string(text) + "'";
  }
  return read;
}

void AnyCall::Call(base::UDFContext* ctx) {
  slots_[0] = ctx;
  // Clears the last call's result, so a function that writes nothing does not seem to return it
  // again.
  result_ = Value();
  ffi_call(&cif_, reinterpret_cast<void (*)()>(function_), nullptr,
           addresses_.data());
}

bool AnyCall::Result(std::string* text) const {
  char buf[32];
  size_t size = 0;
  switch (signature_.result) {
    case Kind::kString:
      text->assign(base::ViewOf(result_.string));
      return true;
    case Kind::kInt32:
      *text = std::to_string(result_.int32);
      return true;
    case Kind::kInt64:
      *text = std::to_string(result_.int64);
      return true;
    case Kind::kDouble: {
      // Gives the shortest digits that read back as the same double, at most 24 characters.
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, result_.real);
      text->assign(buf, ec == std::errc() ? end - buf : 0);
      return true;
    }
    case Kind::kBool:
      *text = result_.truth ? "true" : "false";
      return true;
    case Kind::kDate:
      size = udf::FormatDate(result_.date, buf);
      break;
    case Kind::kTimestamp:
      size = udf::FormatTimestamp(result_.timestamp, buf);
      break;
  }
  text->assign(buf, size);
  // A date or timestamp that formats to nothing leaves the text empty and returns false.
  return size != 0;
}

}  // namespace host
}  // namespace zelvora
