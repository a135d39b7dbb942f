// JsonbText (jsonb_text.h): jsonb's containers walked in place, each child
// found from its JEntry as jsonb's own reader finds it (utils/jsonb.h).
//
// Nothing here holds a C++ object with a destructor, so PostgreSQL's errors
// may leave these frames.
#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

extern "C" {
#include "postgres.h"
// The server's other headers need postgres.h first.
#include "lib/stringinfo.h"
#include "utils/jsonb.h"
}

#include "jsonb_layout.h"
#include "jsonb_text.h"

namespace {

// How many bytes jsonb's output adds to write each byte in a JSON string:
// one for \" \\ \b \f \n \r \t, five for the other control characters
// (\u00XX).
struct EscapeTable {
  unsigned char extra[256];
  constexpr EscapeTable() : extra() {
    for (int c = 0; c < 0x20; ++c) extra[c] = 5;
    for (unsigned char c : {'"', '\\', '\b', '\f', '\n', '\r', '\t'}) {
      extra[c] = 1;
    }
  }
};
constexpr EscapeTable kEscape;

// The text being written: bytes go to out, below end, and out's StringInfo
// learns its length when it grows and at the end. The jsonb value being read
// ends at limit; fields names what the elements keep of their objects.
struct Writer {
  StringInfo buf;
  char* out;
  char* end;
  const char* limit;
  const JsonbFields* fields;
};

// Room for n more bytes; PostgreSQL's error past 1 GB. The StringInfo keeps
// one byte more for its terminator. Each write below reserves its room.
void Grow(Writer* w, size_t n) {
  w->buf->len = static_cast<int>(w->out - w->buf->data);
  enlargeStringInfo(w->buf, static_cast<int>(n));
  w->out = w->buf->data + w->buf->len;
  w->end = w->buf->data + w->buf->maxlen - 1;
}

inline void Reserve(Writer* w, size_t n) {
  if (static_cast<size_t>(w->end - w->out) < n) Grow(w, n);
}

inline void Put(Writer* w, char c) { *w->out++ = c; }

inline void Put(Writer* w, const char* bytes, size_t n) {
  std::memcpy(w->out, bytes, n);
  w->out += n;
}

// The len bytes at s, which need escapes, with them.
void PutEscaped(Writer* w, const unsigned char* s, uint32 len) {
  static const char kHex[] = "0123456789abcdef";
  size_t size = len;
  for (uint32 i = 0; i < len; ++i) size += kEscape.extra[s[i]];
  Reserve(w, size);
  for (uint32 i = 0; i < len; ++i) {
    const unsigned char c = s[i];
    if (kEscape.extra[c] == 0) {
      Put(w, static_cast<char>(c));
      continue;
    }
    Put(w, '\\');
    switch (c) {
      case '\b':
        Put(w, 'b');
        break;
      case '\f':
        Put(w, 'f');
        break;
      case '\n':
        Put(w, 'n');
        break;
      case '\r':
        Put(w, 'r');
        break;
      case '\t':
        Put(w, 't');
        break;
      case '"':
      case '\\':
        Put(w, static_cast<char>(c));
        break;
      default:
        Put(w, "u00", 3);
        Put(w, kHex[c >> 4]);
        Put(w, kHex[c & 15]);
    }
  }
}

// Copies the len bytes at s to out, 16 at a time with SSE2 (part of
// x86-64), and tells whether any of them needs an escape. It reads past the
// end of s only below limit, and may write 15 bytes past the end of out's
// len.
bool CopyChecking(char* out, const char* s, uint32 len, const char* limit) {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i control = _mm_set1_epi8(0x1f);
  unsigned escapes = 0;
  uint32 i = 0;
  for (; i < len && s + i + 16 <= limit; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
    const __m128i hits = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
        _mm_cmpeq_epi8(_mm_min_epu8(v, control), v));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (len - i < 16) mask &= (1u << (len - i)) - 1;
    escapes |= mask;
  }
  for (; i < len; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    out[i] = static_cast<char>(c);
    escapes |= kEscape.extra[c];
  }
  return escapes != 0;
}

// The len bytes at s as a JSON string, written again with escapes in the
// rare string that needs them. A jsonb string is shorter than 2^28 bytes, so
// even escaped it fits an int.
inline void PutString(Writer* w, const char* s, uint32 len) {
  Reserve(w, size_t{len} + 2 + 15);
  Put(w, '"');
  if (CopyChecking(w->out, s, len, w->limit)) {
    PutEscaped(w, reinterpret_cast<const unsigned char*>(s), len);
    Reserve(w, 1);
  } else {
    w->out += len;
  }
  Put(w, '"');
}

// One byte, with its room.
inline void PutByte(Writer* w, char c) {
  Reserve(w, 1);
  Put(w, c);
}

// Where a container lies: the value itself, an element of it, or deeper.
enum class Level { kRoot, kElement, kInner };

void PutContainer(Writer* w, const JsonbContainer* jc, Level level);

// The child whose JEntry is entry and whose data span [start, end) of base.
// Of the containers, only the objects among the elements are written: the
// function skips any other, as it skips the 0 written for it, so that the
// writer goes no deeper than an element's fields however deep the value.
inline void PutChild(Writer* w, JEntry entry, const char* base, uint32 start,
                     uint32 end, Level level) {
  if (JBE_ISSTRING(entry)) return PutString(w, base + start, end - start);
  Reserve(w, 5);
  if (JBE_ISCONTAINER(entry)) {
    // A nested container starts at the next int boundary.
    const auto* jc =
        reinterpret_cast<const JsonbContainer*>(base + INTALIGN(start));
    if (level == Level::kElement && JsonContainerIsObject(jc)) {
      return PutContainer(w, jc, level);
    }
    Put(w, '0');
  } else if (JBE_ISNUMERIC(entry)) {
    Put(w, '0');
  } else if (JBE_ISBOOL_TRUE(entry)) {
    Put(w, "true", 4);
  } else if (JBE_ISBOOL_FALSE(entry)) {
    Put(w, "false", 5);
  } else {
    Put(w, "null", 4);
  }
}

// Whether the function could look up the field of this key, whose len bytes
// are at s: a key that needs no escape is its own text and is looked up when
// it is one of the names; the text of one that does is left to the
// function's own match.
bool LookedUp(const JsonbFields& fields, const char* s, uint32 len) {
  const std::string_view key(s, len);
  return key == fields.order || key == fields.column || !NeedsNoEscape(key);
}

// An array's children are its elements; an object's are its keys, then its
// values in the same order, with all their data in that order. The objects
// among the elements of the value keep only the fields that may be looked
// up, the only ones the function reads there.
void PutContainer(Writer* w, const JsonbContainer* jc, Level level) {
  const uint32 count = JsonContainerSize(jc);
  const bool object = JsonContainerIsObject(jc);
  const JEntry* children = jc->children;
  const char* base =
      reinterpret_cast<const char*>(children + (object ? 2 * count : count));
  if (JsonContainerIsScalar(jc)) {
    return PutChild(w, children[0], base, 0, EndOf(children[0], 0),
                    Level::kInner);
  }
  const Level inner =
      level == Level::kRoot && !object ? Level::kElement : Level::kInner;
  const bool some_fields = object && level == Level::kElement;
  uint32 key_start = 0;
  uint32 value_start = 0;
  if (object) {
    for (uint32 i = 0; i < count; ++i) {
      value_start = EndOf(children[i], value_start);
    }
  }
  PutByte(w, object ? '{' : '[');
  bool first = true;
  for (uint32 i = 0; i < count; ++i) {
    const JEntry value = children[object ? count + i : i];
    const uint32 value_end = EndOf(value, value_start);
    if (object) {
      const uint32 key_end = EndOf(children[i], key_start);
      const char* key = base + key_start;
      const uint32 key_size = key_end - key_start;
      key_start = key_end;
      if (some_fields && !LookedUp(*w->fields, key, key_size)) {
        value_start = value_end;
        continue;
      }
      if (!first) PutByte(w, ',');
      PutString(w, key, key_size);
      PutByte(w, ':');
    } else if (!first) {
      PutByte(w, ',');
    }
    first = false;
    PutChild(w, value, base, value_start, value_end, inner);
    value_start = value_end;
  }
  PutByte(w, object ? '}' : ']');
}

}  // namespace

bool NeedsNoEscape(std::string_view name) {
  for (const char c : name) {
    if (kEscape.extra[static_cast<unsigned char>(c)] != 0) return false;
  }
  return true;
}

void JsonbText(StringInfo out, const JsonbContainer* root, uint32 size,
               const JsonbFields& fields) {
  Writer w{out, out->data + out->len, out->data + out->maxlen - 1,
           reinterpret_cast<const char*>(root) + size, &fields};
  PutContainer(&w, root, Level::kRoot);
  out->len = static_cast<int>(w.out - out->data);
  *w.out = '\0';
}
