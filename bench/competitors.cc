/*
 * Runs one job, picking a value per sort key from a JSON array of objects and joining the first n,
 * on several JSON engines, plus a bare parse that stops short of collecting. The two DOM versions
 * gather views into their parsed document in an ordered map, which Emit cuts and joins; the SQL
 * version leaves grouping, order and cut to a prepared statement. Publish then copies the text
 * into the context's pool. Input that does not parse, or is not an array in the C++ versions,
 * leaves out empty.
 */
#include "competitors.h"

#include <sqlite3.h>

#include <cstring>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "rapidjson/document.h"
#include "simdjson.h"

namespace zelvora {
namespace bench {

using base::StringRef;
using base::UDFContext;
using base::ViewOf;

namespace {

// The copy lives in ctx's pool, so out stays valid after the caller's local string is gone.
void Publish(UDFContext* ctx, const std::string& text, StringRef* out) {
  char* buf = ctx->pool->Alloc(text.size());
  if (!text.empty()) std::memcpy(buf, text.data(), text.size());
  out->data_ = buf;
  out->size_ = static_cast<uint32_t>(text.size());
}

// The first topn values from the chosen end of the map, joined with ",".
using Pairs = std::map<std::string_view, std::string_view>;
void Emit(UDFContext* ctx, const Pairs& pairs, int32_t n, bool desc,
          StringRef* out) {
  // A negative n wraps to a huge count (-1 becomes 4294967295), so the loop stops at the map's end
  // instead; 0 writes nothing.
  const uint32_t topn = static_cast<uint32_t>(n);
  std::string text;
  // Generic because forward and reverse iterators differ in type.
  auto write = [&](auto first, auto last) {
    for (uint32_t i = 0; i < topn && first != last; ++i, ++first) {
      // Tests i rather than text, so an empty first value still gets its comma: "" and "b" give
      // ",b".
      if (i != 0) text += ',';
      text += first->second;
    }
  };
  if (desc) {
    write(pairs.rbegin(), pairs.rend());
  } else {
    write(pairs.begin(), pairs.end());
  }
  Publish(ctx, text, out);
}

}  // namespace

void ParseFloor(UDFContext*, StringRef* json_array, StringRef* order,
                StringRef* column, int32_t, bool, StringRef* out) {
  out->size_ = 0;
  simdjson::ondemand::parser parser;
  // simdjson may read past the end of its input, hence a copy with padding.
  simdjson::padded_string json(ViewOf(*json_array));
  simdjson::ondemand::document doc;
  simdjson::ondemand::array arr;
  if (parser.iterate(json).get(doc) != simdjson::SUCCESS) return;
  if (doc.get_array().get(arr) != simdjson::SUCCESS) return;
  const std::string_view order_ref = ViewOf(*order),
                         column_ref = ViewOf(*column);
  for (auto ele : arr) {
    simdjson::ondemand::object obj;
    if (ele.get_object().get(obj) != simdjson::SUCCESS) continue;
    std::string_view order_val, column_val;
    if (obj[order_ref].get_string().get(order_val) != simdjson::SUCCESS) {
      continue;
    }
    if (obj[column_ref].get_string().get(column_val) != simdjson::SUCCESS) {
      continue;
    }
    // Emits no instruction, but makes the compiler treat both pointers as used, so it can't drop
    // the work that yields them.
    asm volatile("" : : "r"(order_val.data()), "r"(column_val.data()));
  }
}

void RapidJsonSort(UDFContext* ctx, StringRef* json_array, StringRef* order,
                   StringRef* column, int32_t n, bool desc, StringRef* out) {
  out->size_ = 0;
  rapidjson::Document doc;
  doc.Parse(json_array->data_, json_array->size_);
  if (doc.HasParseError() || !doc.IsArray()) return;
  const rapidjson::Value order_name(
      rapidjson::StringRef(order->data_, order->size_));
  const rapidjson::Value column_name(
      rapidjson::StringRef(column->data_, column->size_));
  Pairs pairs;
  for (const auto& ele : doc.GetArray()) {
    if (!ele.IsObject()) continue;
    const auto k = ele.FindMember(order_name);
    if (k == ele.MemberEnd() || !k->value.IsString()) continue;
    const auto v = ele.FindMember(column_name);
    if (v == ele.MemberEnd() || !v->value.IsString()) continue;
    // emplace keeps an existing key's value, so of ("a", "1") and a later ("a", "2") the "1"
    // stays. The views point into doc, which must outlive Emit.
    pairs.emplace(
        std::string_view(k->value.GetString(), k->value.GetStringLength()),
        std::string_view(v->value.GetString(), v->value.GetStringLength()));
  }
  Emit(ctx, pairs, n, desc, out);
}

void NlohmannSort(UDFContext* ctx, StringRef* json_array, StringRef* order,
                  StringRef* column, int32_t n, bool desc, StringRef* out) {
  out->size_ = 0;
  const std::string_view text = ViewOf(*json_array);
  // With exceptions off, a failed parse returns a discarded value, which is_array below rejects.
  const auto doc = nlohmann::json::parse(text.begin(), text.end(), nullptr,
                                         /*allow_exceptions=*/false);
  if (!doc.is_array()) return;
  const std::string order_name(ViewOf(*order)), column_name(ViewOf(*column));
  Pairs pairs;
  for (const auto& ele : doc) {
    if (!ele.is_object()) continue;
    const auto k = ele.find(order_name);
    if (k == ele.end() || !k->is_string()) continue;
    const auto v = ele.find(column_name);
    if (v == ele.end() || !v->is_string()) continue;
    // get_ref gives references to the strings inside doc; a copied string would leave the map's
    // views dangling.
    pairs.emplace(k->get_ref<const std::string&>(),
                  v->get_ref<const std::string&>());
  }
  Emit(ctx, pairs, n, desc, out);
}

namespace {

// The first value per key (lowest array index), ordered by the key's bytes
// (BINARY collation), cut with LIMIT (-1: no limit), joined with ",".
const char kSortSql[] =
    "SELECT group_concat(v, ',') FROM ("
    " SELECT k, v, min(i) FROM ("
    "  SELECT json_extract(value, ?2) AS k, json_extract(value, ?3) AS v,"
    "         key AS i"
    "  FROM json_each(?1)"
    "  WHERE type = 'object' AND json_type(value, ?2) = 'text'"
    "    AND json_type(value, ?3) = 'text')"
    " GROUP BY k ORDER BY k %s LIMIT ?4)";

// A sort direction can't be a bound parameter, so each has its own statement.
struct Sqlite {
  sqlite3* db = nullptr;
  sqlite3_stmt* statements[2] = {nullptr, nullptr};  // ascending, descending

  Sqlite() {
    sqlite3_open(":memory:", &db);
    for (int d = 0; d < 2; ++d) {
      char sql[sizeof kSortSql + 8];
      snprintf(sql, sizeof sql, kSortSql, d ? "DESC" : "ASC");
      sqlite3_prepare_v2(db, sql, -1, &statements[d], nullptr);
    }
  }
  ~Sqlite() {
    // sqlite3_close refuses a connection that still has unfinalized statements.
    for (sqlite3_stmt* s : statements) sqlite3_finalize(s);
    sqlite3_close(db);
  }
};

}  // namespace

void SqliteSort(UDFContext* ctx, StringRef* json_array, StringRef* order,
                StringRef* column, int32_t n, bool desc, StringRef* out) {
  out->size_ = 0;
  thread_local Sqlite sqlite;
  sqlite3_stmt* stmt = sqlite.statements[desc ? 1 : 0];
  const std::string order_path = "$." + std::string(ViewOf(*order));
  const std::string column_path = "$." + std::string(ViewOf(*column));
  // SQLITE_STATIC makes no copy, so the input and both path strings must stay unchanged until the
  // step is done.
  sqlite3_bind_text(stmt, 1, json_array->data_,
                    static_cast<int>(json_array->size_), SQLITE_STATIC);
  sqlite3_bind_text(stmt, 2, order_path.data(),
                    static_cast<int>(order_path.size()), SQLITE_STATIC);
  sqlite3_bind_text(stmt, 3, column_path.data(),
                    static_cast<int>(column_path.size()), SQLITE_STATIC);
  // Widened from unsigned, -1 arrives as the limit 4294967295.
  sqlite3_bind_int64(stmt, 4, static_cast<uint32_t>(n));
  if (sqlite3_step(stmt) == SQLITE_ROW) {
    // An aggregate without GROUP BY returns a row even when nothing matched; its NULL becomes
    // empty text.
    const auto* text =
        reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    Publish(ctx,
            std::string(text ? text : "",
                        static_cast<size_t>(sqlite3_column_bytes(stmt, 0))),
            out);
  }
  // Comes after Publish, since resetting invalidates the column's text; without it the next call's
  // binds would fail.
  sqlite3_reset(stmt);
}

}  // namespace bench
}  // namespace zelvora
