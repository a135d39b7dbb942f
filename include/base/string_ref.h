// StringRef: the host engine's string value as it crosses into a UDF library.
//
// A byte count and a pointer to bytes that the reference does not own. The
// host engine reads and writes both fields directly, so their order and
// widths are fixed: a 32-bit size first, then the data pointer.
//
// Bytes carry no encoding; every comparison treats them as unsigned bytes.
// The only StringRef that owns its bytes is the result of operator+, whose
// buffer comes from malloc and is released by the caller with free().
#ifndef ZELVORA_BASE_STRING_REF_H_
#define ZELVORA_BASE_STRING_REF_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

namespace zelvora {
namespace base {

struct StringRef {
  uint32_t size_;     // number of bytes, no terminator counted
  const char* data_;  // first byte; may be null when size_ is 0

  StringRef() : size_(0), data_(nullptr) {}
  StringRef(std::nullptr_t) : size_(0), data_(nullptr) {}  // NOLINT
  // A string of more than UINT32_MAX bytes, which size_ cannot count, gives
  // a null reference (size_ 0, data_ null), never a cut one: test IsNull()
  // where a string may be that long.
  StringRef(const char* str)  // NOLINT
      : StringRef(Refer(str, str == nullptr ? 0 : std::strlen(str))) {}
  StringRef(uint32_t size, const char* data) : size_(size), data_(data) {}
  StringRef(const std::string& str)  // NOLINT
      : StringRef(Refer(str.data(), str.size())) {}
  ~StringRef() = default;

  // A copy of the referenced bytes. data_ is not touched when size_ is 0.
  const std::string ToString() const {
    return size_ == 0 ? std::string() : std::string(data_, size_);
  }

  // True for a reference that points nowhere (the SQL NULL of a string).
  bool IsNull() const { return data_ == nullptr; }

  // The size and the bytes, with quotes, backslashes and bytes outside
  // printable ASCII written as escapes, for logs and test failures.
  std::string DebugString() const {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "StringRef(" + std::to_string(size_) + ", ";
    if (data_ == nullptr) return out + "null)";
    out += '"';
    for (uint32_t i = 0; i < size_; ++i) {
      const unsigned char c = static_cast<unsigned char>(data_[i]);
      if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c >= 0x20 && c < 0x7f) {
        out += static_cast<char>(c);
      } else {
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 0xf];
      }
    }
    return out + "\")";
  }

  // Three-way byte comparison: memcmp of the common prefix, then the shorter
  // string first. Only the sign of the result is meaningful.
  static int compare(const StringRef& lhs, const StringRef& rhs) {
    const uint32_t m = lhs.size_ < rhs.size_ ? lhs.size_ : rhs.size_;
    if (m != 0) {
      const int r = std::memcmp(lhs.data_, rhs.data_, m);
      if (r != 0) return r;
    }
    if (lhs.size_ < rhs.size_) return -1;
    return lhs.size_ > rhs.size_ ? 1 : 0;
  }

 private:
  // size bytes at data, or the null reference when size_ cannot count them.
  static StringRef Refer(const char* data, size_t size) {
    return size <= UINT32_MAX ? StringRef(static_cast<uint32_t>(size), data)
                              : StringRef();
  }
};

// Concatenation into a new malloc'd buffer that the caller frees. The buffer
// holds size_ + 1 bytes, the last one a 0 terminator. When the length and
// its terminator would not fit in 32 bits, or malloc fails, the result is an
// empty reference with a null data_.
static inline const StringRef operator+(const StringRef& lhs,
                                        const StringRef& rhs) {
  StringRef result;
  const uint64_t total = uint64_t{lhs.size_} + rhs.size_;
  if (total >= UINT32_MAX) return result;
  char* buf = static_cast<char*>(std::malloc(total + 1));
  if (buf == nullptr) return result;
  if (lhs.size_ != 0) std::memcpy(buf, lhs.data_, lhs.size_);
  if (rhs.size_ != 0) std::memcpy(buf + lhs.size_, rhs.data_, rhs.size_);
  buf[total] = '\0';
  result.size_ = static_cast<uint32_t>(total);
  result.data_ = buf;
  return result;
}

// The referenced bytes as a view, never over a null pointer: an empty
// reference, whose data_ may be null, gives a view of "", which memcmp,
// memcpy and an engine's string setter may all take.
static inline std::string_view ViewOf(const StringRef& s) {
  return s.size_ == 0 ? std::string_view("", 0)
                      : std::string_view(s.data_, s.size_);
}

static inline std::ostream& operator<<(std::ostream& os, const StringRef& s) {
  return os << s.ToString();
}

static inline bool operator==(const StringRef& a, const StringRef& b) {
  return StringRef::compare(a, b) == 0;
}
static inline bool operator!=(const StringRef& a, const StringRef& b) {
  return StringRef::compare(a, b) != 0;
}
static inline bool operator>=(const StringRef& a, const StringRef& b) {
  return StringRef::compare(a, b) >= 0;
}
static inline bool operator>(const StringRef& a, const StringRef& b) {
  return StringRef::compare(a, b) > 0;
}
static inline bool operator<=(const StringRef& a, const StringRef& b) {
  return StringRef::compare(a, b) <= 0;
}
static inline bool operator<(const StringRef& a, const StringRef& b) {
  return StringRef::compare(a, b) < 0;
}

// The host engine reads these fields directly.
static_assert(sizeof(StringRef) == 16, "StringRef layout is shared");
static_assert(offsetof(StringRef, size_) == 0, "StringRef layout is shared");
static_assert(offsetof(StringRef, data_) == 8, "StringRef layout is shared");

}  // namespace base
}  // namespace zelvora

#endif  // ZELVORA_BASE_STRING_REF_H_
