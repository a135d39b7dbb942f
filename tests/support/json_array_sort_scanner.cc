// The text is checked and cut into tokens in one pass, the array is walked
// token by token with the lookups' rules, and each kept pair goes into a
// std::map. Slow and obvious: every rule below is a sentence of the
// documented behaviour (README.md, docs/testing.md, tests/cases/).
#include "support/json_array_sort_scanner.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/first_values.h"

namespace zelvora {
namespace scanner {

using base::StringRef;
using base::UDFContext;

namespace {

bool IsBlank(unsigned char b) {
  return b == ' ' || b == '\t' || b == '\n' || b == '\r';
}

bool IsPunctuation(unsigned char b) {
  return b != 0 && std::strchr("[]{},:", b) != nullptr;
}

// Whether text is UTF-8: no stray continuation byte, no cut sequence, no
// overlong form, no surrogate, nothing above U+10FFFF.
bool IsUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    int more = 0;
    uint32_t code = 0, least = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xc2 && b <= 0xdf) {
      more = 1, code = b & 0x1f, least = 0x80;
    } else if (b >= 0xe0 && b <= 0xef) {
      more = 2, code = b & 0x0f, least = 0x800;
    } else if (b >= 0xf0 && b <= 0xf4) {
      more = 3, code = b & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (text.size() - i - 1 < static_cast<size_t>(more)) return false;
    for (int k = 1; k <= more; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xc0) != 0x80) return false;
      code = code << 6 | (c & 0x3f);
    }
    if (code < least || code > 0x10ffff || (code >= 0xd800 && code < 0xe000)) {
      return false;
    }
    i += 1 + more;
  }
  return true;
}

// A token of the text: one of []{},: as itself, '"' for a string (raw is
// its text between the quotes, as written), 'w' for a bare word (a number,
// a literal or any other run of bytes that are neither blank nor
// punctuation nor a quote).
struct Token {
  char kind;
  std::string_view raw;
};

// The tokens of text, or nullopt when the text is rejected up front: an
// unclosed string, a raw byte 0x00 to 0x1F inside a string, bytes that are
// not UTF-8, or no token at all.
std::optional<std::vector<Token>> Tokens(std::string_view text) {
  if (!IsUtf8(text)) return std::nullopt;
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (IsBlank(b)) {
      ++i;
    } else if (IsPunctuation(b)) {
      tokens.push_back({text[i], {}});
      ++i;
    } else if (b == '"') {
      size_t end = i + 1;
      while (end < text.size() && text[end] != '"') {
        if (static_cast<unsigned char>(text[end]) < 0x20) return std::nullopt;
        end += text[end] == '\\' ? 2 : 1;
      }
      if (end >= text.size()) return std::nullopt;
      tokens.push_back({'"', text.substr(i + 1, end - i - 1)});
      i = end + 1;
    } else {
      const size_t start = i;
      while (i < text.size() && !IsBlank(text[i]) && !IsPunctuation(text[i]) &&
             text[i] != '"') {
        ++i;
      }
      tokens.push_back({'w', text.substr(start, i - start)});
    }
  }
  if (tokens.empty()) return std::nullopt;
  return tokens;
}

// The value of the four hexadecimal digits at raw[at], either case, or -1.
int32_t Hex4(std::string_view raw, size_t at) {
  if (raw.size() < at + 4) return -1;
  int32_t value = 0;
  for (size_t k = at; k < at + 4; ++k) {
    const char c = raw[k];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

void AppendUtf8(uint32_t code, std::string* out) {
  if (code < 0x80) {
    *out += static_cast<char>(code);
  } else if (code < 0x800) {
    *out += static_cast<char>(0xc0 | code >> 6);
    *out += static_cast<char>(0x80 | (code & 0x3f));
  } else if (code < 0x10000) {
    *out += static_cast<char>(0xe0 | code >> 12);
    *out += static_cast<char>(0x80 | (code >> 6 & 0x3f));
    *out += static_cast<char>(0x80 | (code & 0x3f));
  } else {
    *out += static_cast<char>(0xf0 | code >> 18);
    *out += static_cast<char>(0x80 | (code >> 12 & 0x3f));
    *out += static_cast<char>(0x80 | (code >> 6 & 0x3f));
    *out += static_cast<char>(0x80 | (code & 0x3f));
  }
}

// The byte that the escape \e stands for, or 0 when e is not one of
// "\\/bfnrt.
char Unescaped(char e) {
  switch (e) {
    case '"':
    case '\\':
    case '/':
      return e;
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return 0;
  }
}

// The decoded text of a string written as raw, or nullopt for a bad
// escape: anything but \" \\ \/ \b \f \n \r \t and \u with four hex digits,
// a high surrogate not followed by \u and a low one, or a lone low one.
std::optional<std::string> Decoded(std::string_view raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\') {
      out += raw[i];
      continue;
    }
    const char e = raw[++i];  // a string never ends in a lone backslash
    if (const char simple = Unescaped(e)) {
      out += simple;
      continue;
    }
    if (e != 'u') return std::nullopt;
    int32_t code = Hex4(raw, i + 1);
    i += 4;
    if (code < 0 || (code >= 0xdc00 && code < 0xe000)) return std::nullopt;
    if (code >= 0xd800 && code < 0xdc00) {
      const int32_t low = raw.substr(i + 1, 2) == "\\u" ? Hex4(raw, i + 3) : -1;
      if (low < 0xdc00 || low >= 0xe000) return std::nullopt;
      code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
      i += 6;
    }
    AppendUtf8(static_cast<uint32_t>(code), &out);
  }
  return out;
}

// What a lookup came to.
enum class Found { kField, kNone, kFault };

// The walk over the tokens: a place and a depth, 1 inside the array, 2 at
// an element or among an object's fields, 3 at a field's value. Past the
// last token lies an end mark that is no token at all.
class Walk {
 public:
  explicit Walk(const std::vector<Token>& tokens) : tokens_(tokens) {}

  // Collects the pairs of the array into pairs, keeping the first of each
  // key, up to the end of the array or the first structural fault.
  void Collect(std::string_view order, std::string_view column,
               oracle::FirstValues* pairs) {
    at_ = 1;  // the first token is the array's "["
    if (Kind() == ']') return;
    while (true) {
      depth_ = 2;
      if (!Element(order, column, pairs) || !Skip(1)) return;
      const char next = Take();
      if (next != ',') return;  // "]" ends the array, anything else a fault
    }
  }

 private:
  char Kind() const { return at_ < tokens_.size() ? tokens_[at_].kind : 0; }
  char Take() { return at_ < tokens_.size() ? tokens_[at_++].kind : 0; }

  // Reads one element; false on a structural fault, which ends the walk.
  // Else the place is wherever the lookups stopped.
  bool Element(std::string_view order, std::string_view column,
               oracle::FirstValues* pairs) {
    if (Kind() != '{') return true;  // not an object
    ++at_;
    if (Kind() == '}') {  // an empty object
      ++at_;
      depth_ = 1;
      return true;
    }
    const size_t first = at_;
    // The sort field: the first key that matches, from the first field on.
    const Found key_field = Forward(order);
    if (key_field != Found::kField) return key_field != Found::kFault;
    const std::optional<std::string> key = ReadString();
    if (!key) return true;
    // The value field: from the field after the sort field to the end of
    // the object, then from the first field up to the sort field. When the
    // two names are the same, only the later fields, and else the sort
    // text is the value.
    const size_t after_key = at_;
    Found value_field = AfterValue();
    if (value_field == Found::kField) value_field = Forward(column);
    if (value_field == Found::kNone && column == order) {
      pairs->emplace(*key, *key);
      return true;
    }
    if (value_field == Found::kNone) {
      value_field = FromFirst(first, after_key, column);
    }
    if (value_field != Found::kField) return value_field != Found::kFault;
    const std::optional<std::string> value = ReadString();
    if (value) pairs->emplace(*key, *value);
    return true;
  }

  // From a key on, the fields up to the first whose key's raw text is name
  // (the place then at its value) or to the object's end.
  Found Forward(std::string_view name) {
    while (true) {
      if (Kind() != '"') return Found::kFault;  // a key that is no string
      const std::string_view key = tokens_[at_++].raw;
      if (Take() != ':') return Found::kFault;
      depth_ = 3;
      if (key == name) return Found::kField;
      if (!Skip(2)) return Found::kFault;
      const Found next = AfterValue();
      if (next != Found::kField) return next;
    }
  }

  // After a field's value: kField when a "," leads to another field, kNone
  // at the object's "}", kFault at anything else.
  Found AfterValue() {
    const char next = Take();
    if (next == '}') {
      depth_ = 1;
      return Found::kNone;
    }
    return next == ',' ? Found::kField : Found::kFault;
  }

  // Looks for name again from the first field, which starts at first, up
  // to the field that ends at stop; these fields were walked before.
  Found FromFirst(size_t first, size_t stop, std::string_view name) {
    at_ = first;
    while (true) {
      const std::string_view key = tokens_[at_].raw;
      at_ += 2;
      depth_ = 3;
      if (key == name) return Found::kField;
      Skip(2);
      if (at_ == stop) return Found::kNone;
      ++at_;
    }
  }

  // Reads the value here as a string: nullopt when it is not one (the place
  // stays) or holds a bad escape (the place is past it).
  std::optional<std::string> ReadString() {
    if (Kind() != '"') return std::nullopt;
    depth_ = 2;
    return Decoded(tokens_[at_++].raw);
  }

  // Skips the rest of what the walk is in, up to where the depth is back to
  // parent, by counting brackets of either kind. The first token may still
  // belong to the value being left: a scalar or a closing bracket ends it,
  // an opening bracket is the value's own, a "," or ":" is passed, and a
  // string followed by ":" is taken as a key, with its colon. False when
  // the brackets run out first.
  bool Skip(int parent) {
    if (depth_ <= parent) return true;
    switch (Take()) {
      case '[':
      case '{':
      case ':':
      case ',':
        break;
      case '"':
        if (Kind() == ':') {
          ++at_;
          break;
        }
        [[fallthrough]];
      default:
        if (--depth_ <= parent) return true;
    }
    while (at_ < tokens_.size()) {
      const char c = Take();
      if (c == '[' || c == '{') ++depth_;
      if ((c == ']' || c == '}') && --depth_ <= parent) return true;
    }
    return false;
  }

  const std::vector<Token>& tokens_;
  size_t at_ = 0;
  int depth_ = 1;
};

std::string_view ViewOf(const StringRef* s) {
  return s->size_ == 0 ? std::string_view()
                       : std::string_view(s->data_, s->size_);
}

}  // namespace

bool KernelsReadAlike(std::string_view json) {
  bool in_string = false, escaped = false, bare = false, wide = false;
  for (const char c : json) {
    const auto b = static_cast<unsigned char>(c);
    if (in_string) {
      if (escaped) {
        if (b < 0x20 || b >= 0x80) return false;
        escaped = false;
      } else if (b == '\\') {
        escaped = true;
      } else if (b == '"') {
        in_string = false;
      }
    } else if (b == '"') {
      if (bare) return false;
      in_string = true;
    } else if (b < 0x20 && !IsBlank(b)) {
      return false;
    } else {
      wide = wide || b >= 0x80;
      bare = !IsBlank(b) && !IsPunctuation(b);
    }
  }
  // Bytes that are not UTF-8 are alike to all kernels only inside strings.
  return !wide || IsUtf8(json);
}

void json_array_sort_scanner(UDFContext* ctx, StringRef* json_array,
                             StringRef* order, StringRef* column, int32_t n,
                             bool desc, StringRef* out) {
  out->size_ = 0;
  // Rejected up front: see Tokens; and a first token that is not "[" or a
  // last token that is not "]".
  const std::optional<std::vector<Token>> tokens = Tokens(ViewOf(json_array));
  if (!tokens || tokens->front().kind != '[' || tokens->back().kind != ']') {
    return;
  }
  oracle::FirstValues pairs;
  Walk(*tokens).Collect(ViewOf(order), ViewOf(column), &pairs);

  oracle::PutJoined(pairs, n, desc, ctx, out);
}

}  // namespace scanner
}  // namespace zelvora
