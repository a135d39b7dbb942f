// The reference json_array_sort (see json_array_sort_reference.h): the plain
// build of the algorithm, one step per line, with no attention to speed.
#include "json_array_sort_reference.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "simdjson.h"
#include "udf/zelvora_udf.h"

using zelvora::base::StringRef;
using zelvora::base::UDFContext;

namespace {

// A view over a StringRef's bytes. An empty reference may have a null data_,
// which never reaches memcmp or memcpy through the view.
std::string_view view_of(const StringRef* s) {
  return s->size_ == 0 ? std::string_view("", 0)
                       : std::string_view(s->data_, s->size_);
}

// Reads the value of `column` from an object whose `order` field has just
// been read as order_val. The unordered lookup would wrap around to the sort
// field itself when both names are the same and decode its string a second
// time, which the parser's string buffer has no room for. So for equal names
// only the fields after the sort field are searched, and the sort text is the
// value when none of them matches.
simdjson::error_code read_column(simdjson::ondemand::object& obj,
                                 std::string_view order_ref,
                                 std::string_view column_ref,
                                 std::string_view order_val,
                                 std::string_view& column_val) {
  if (column_ref != order_ref) {
    return obj[column_ref].get_string().get(column_val);
  }
  auto later = obj.find_field(column_ref);
  if (later.error() == simdjson::NO_SUCH_FIELD) {
    column_val = order_val;
    return simdjson::SUCCESS;
  }
  return later.get_string().get(column_val);
}

}  // namespace

void zelvora::reference::json_array_sort_reference(UDFContext* ctx,
                                                   StringRef* json_array,
                                                   StringRef* order,
                                                   StringRef* column, int32_t n,
                                                   bool desc, StringRef* out) {
  out->size_ = 0;

  // Parse.
  simdjson::ondemand::parser parser;
  simdjson::padded_string json(json_array->ToString());
  simdjson::ondemand::document doc;
  simdjson::ondemand::array arr;
  if (parser.iterate(json).get(doc) != simdjson::SUCCESS) return;
  if (doc.get_array().get(arr) != simdjson::SUCCESS) return;

  // Collect: the first value seen for each sort key.
  const std::string_view order_ref = view_of(order);
  const std::string_view column_ref = view_of(column);
  std::map<std::string, std::string> container;
  for (auto ele : arr) {
    simdjson::ondemand::object obj;
    if (ele.get_object().get(obj) != simdjson::SUCCESS) continue;
    std::string_view order_val;
    std::string_view column_val;
    if (obj[order_ref].get_string().get(order_val) != simdjson::SUCCESS) {
      continue;
    }
    if (read_column(obj, order_ref, column_ref, order_val, column_val) !=
        simdjson::SUCCESS) {
      continue;
    }
    container.emplace(order_val, column_val);
  }

  // Emit the first topn values in the chosen direction, joined with ",".
  const uint32_t topn = static_cast<uint32_t>(n);
  const size_t sz = container.size();
  std::stringstream ss;
  auto write = [&](auto first) {
    for (uint32_t i = 0; i < topn && i < sz; ++i, ++first) {
      ss << first->second;
      if (i + 1 < sz && i + 1 < topn) ss << ",";
    }
  };
  if (desc) {
    write(container.rbegin());
  } else {
    write(container.begin());
  }

  const std::string str = ss.str();
  const size_t ssz = str.size();
  char* buf = ctx->pool->Alloc(ssz);
  if (ssz != 0) std::memcpy(buf, str.data(), ssz);
  out->data_ = buf;
  out->size_ = static_cast<uint32_t>(ssz);
}
