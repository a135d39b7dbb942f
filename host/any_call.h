// A call of a UDF of any signature that the bindings take, with its
// arguments given as text: what the reference host does for --function.
#ifndef ZELVORA_HOST_ANY_CALL_H_
#define ZELVORA_HOST_ANY_CALL_H_

#include <ffi.h>

#include <string>
#include <string_view>
#include <vector>

#include "signatures.h"
#include "udf/zelvora_udf.h"

namespace zelvora {
namespace host {

// Holds one value of any kind.
union Value {
  base::StringRef string;
  int32_t int32;
  int64_t int64;
  double real;
  bool truth;
  base::Date date;
  base::Timestamp timestamp;
  Value() : int64(0) {}
};

class AnyCall {
 public:
  // A call of function, whose signature is signature; Ready() tells whether
  // libffi could prepare it.
  AnyCall(const Signature& signature, void* function);
  AnyCall(const AnyCall&) = delete;
  AnyCall& operator=(const AnyCall&) = delete;

  bool Ready() const { return ready_; }
  size_t Arguments() const { return signature_.arguments.size(); }

  // Reads argument i from text by the rules of its kind (docs/host.md); a
  // string keeps pointing into text. False, with *error naming the argument
  // and what it must be, for a text that is none of its kind.
  bool Read(size_t i, std::string_view text, std::string* error);

  // Calls the function with the arguments read, its result taken from
  // ctx's pool; std::bad_alloc passes through.
  void Call(base::UDFContext* ctx);

  // The result as text, written into *text (a string points into the
  // pool). False for a result that has no text: a Date that is no date, a
  // Timestamp after 9999.
  bool Result(std::string* text) const;

 private:
  Signature signature_;
  void* function_;
  bool ready_ = false;
  ffi_cif cif_;
  std::vector<ffi_type*> types_;
  std::vector<Value> values_;
  // The pointers that are themselves arguments: the context, each string
  // argument's and the result's.
  std::vector<void*> slots_;
  std::vector<void*> addresses_;  // what libffi reads each argument from
  Value result_;
};

}  // namespace host
}  // namespace zelvora

#endif  // ZELVORA_HOST_ANY_CALL_H_
