// AddJsonbPairs (jsonb_pairs.h): the array's children walked from their
// JEntries, as jsonb_text.cc walks them.
#include <string_view>

#include "internal/first_per_key.h"

extern "C" {
#include "postgres.h"
// The server's other headers need postgres.h first.
#include "utils/jsonb.h"
}

#include "jsonb_layout.h"
#include "jsonb_pairs.h"

using zelvora::internal::FirstPerKey;

namespace {

// The value of the object's field named name, when it holds a string.
bool StringField(const JsonbContainer* object, std::string_view name,
                 std::string_view* value) {
  const uint32 count = JsonContainerSize(object);
  const JEntry* children = object->children;
  const char* base = reinterpret_cast<const char*>(children + 2 * count);
  uint32 key_start = 0;
  uint32 value_start = 0;
  for (uint32 i = 0; i < count; ++i) {
    value_start = EndOf(children[i], value_start);
  }
  for (uint32 i = 0; i < count; ++i) {
    const uint32 key_end = EndOf(children[i], key_start);
    const JEntry entry = children[count + i];
    const uint32 value_end = EndOf(entry, value_start);
    if (std::string_view(base + key_start, key_end - key_start) == name) {
      if (!JBE_ISSTRING(entry)) return false;
      *value = std::string_view(base + value_start, value_end - value_start);
      return true;
    }
    key_start = key_end;
    value_start = value_end;
  }
  return false;
}

}  // namespace

bool AddJsonbPairs(const JsonbContainer* root, std::string_view order,
                   std::string_view column, FirstPerKey& values) {
  if (!JsonContainerIsArray(root) || JsonContainerIsScalar(root)) {
    return false;
  }
  const uint32 count = JsonContainerSize(root);
  const JEntry* children = root->children;
  const char* base = reinterpret_cast<const char*>(children + count);
  uint32 start = 0;
  for (uint32 i = 0; i < count; ++i) {
    const JEntry entry = children[i];
    if (JBE_ISCONTAINER(entry)) {
      // A nested container starts at the next int boundary.
      const auto* element =
          reinterpret_cast<const JsonbContainer*>(base + INTALIGN(start));
      std::string_view key, value;
      if (JsonContainerIsObject(element) && StringField(element, order, &key) &&
          StringField(element, column, &value)) {
        values.Add(key, value);
      }
    }
    start = EndOf(entry, start);
  }
  return true;
}
