// The text is copied into a std::string and then a padded string, each
// element's pair is copied into a std::map, and the result is joined in a
// std::stringstream: the obvious way, with no thought for speed.
#include "support/json_array_sort_reference.h"

#include <string>
#include <string_view>

#include "simdjson.h"
#include "support/first_values.h"

namespace zelvora {
namespace reference {

using base::StringRef;
using base::UDFContext;
namespace ondemand = simdjson::ondemand;

namespace {

// Reads into *value the value of an element whose sort text is key. When
// the two field names are alike, that is the next field of the name after
// the sort field, or the sort text itself when no such field follows: the
// lookup never comes back round to the sort field. False when the element
// is to be passed over.
bool ReadValue(ondemand::object& fields, const std::string& order,
               const std::string& column, std::string_view key,
               std::string_view* value) {
  if (column != order) {
    return fields[column].get_string().get(*value) == simdjson::SUCCESS;
  }
  auto later = fields.find_field(column);
  if (later.error() == simdjson::NO_SUCH_FIELD) {
    *value = key;
    return true;
  }
  return later.get_string().get(*value) == simdjson::SUCCESS;
}

// The backslashes that come just before end in text.
size_t BackslashesBefore(const std::string& text, size_t end) {
  size_t count = 0;
  while (count < end && text[end - 1 - count] == '\\') ++count;
  return count;
}

// Whether a key, as it is written between its quotes, can be name: each
// quote in it is escaped (an odd run of backslashes before it) and it does
// not end inside an escape (an odd run at its end).
bool IsKeyText(const std::string& name) {
  for (size_t quote = name.find('"'); quote != std::string::npos;
       quote = name.find('"', quote + 1)) {
    if (BackslashesBefore(name, quote) % 2 == 0) return false;
  }
  return BackslashesBefore(name, name.size()) % 2 == 0;
}

}  // namespace

void json_array_sort_reference(UDFContext* ctx, StringRef* json_array,
                               StringRef* order, StringRef* column, int32_t n,
                               bool desc, StringRef* out) {
  out->size_ = 0;
  const std::string text = json_array->ToString();
  const simdjson::padded_string padded(text);
  ondemand::parser parser;
  ondemand::document document;
  ondemand::array elements;
  // Text that is not a JSON array leaves out->data_ and the pool alone.
  if (parser.iterate(padded).get(document) != simdjson::SUCCESS ||
      document.get_array().get(elements) != simdjson::SUCCESS) {
    return;
  }

  // Elements that are not objects, lack a field or hold no string in it are
  // passed over, and so is every element when a name is no key's text. A
  // structural fault ends simdjson's iteration, and with it the loop.
  const std::string order_name = order->ToString();
  const std::string column_name = column->ToString();
  const bool names_are_keys = IsKeyText(order_name) && IsKeyText(column_name);
  oracle::FirstValues first_values;
  for (auto element : elements) {
    if (!names_are_keys) break;
    ondemand::object fields;
    std::string_view key, value;
    if (element.get_object().get(fields) != simdjson::SUCCESS ||
        fields[order_name].get_string().get(key) != simdjson::SUCCESS ||
        !ReadValue(fields, order_name, column_name, key, &value)) {
      continue;
    }
    first_values.emplace(key, value);  // a sort text already held stays
  }

  oracle::PutJoined(first_values, n, desc, ctx, out);
}

}  // namespace reference
}  // namespace zelvora
