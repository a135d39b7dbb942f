// json_array_sort_duckdb: the DuckDB loadable extension json_array_sort, on
// DuckDB's C extension API (stable v1.2.0), which offers the UDF
// json_array_sort as the scalar function set
//
//   json_array_sort(json_array VARCHAR, sort_field VARCHAR, value_field VARCHAR
//                   [, n INTEGER | BIGINT [, descending BOOLEAN]]) -> VARCHAR
//
// The arguments become the UDF's as a DuckDB user expects:
//
//   - json_array is the document's text; DuckDB's JSON type reaches the
//     function through its cast to VARCHAR;
//   - sort_field and value_field name the fields;
//   - n, by default -1, is at most n values; negative means all, as the UDF
//     reads n as an unsigned 32-bit count; a BIGINT outside the 32-bit range
//     is an error of the statement;
//   - descending, by default false, puts the largest keys first;
//   - a NULL in any argument gives NULL for that row;
//   - text that is not a JSON array gives '';
//   - a result is returned with its full length, a 0 byte (from \u0000)
//     included;
//   - running out of memory, or any failure of the function, is an error of
//     the statement that names json_array_sort.
//
// DuckDB is the host here: it calls the function set on many threads at
// once, a chunk of up to 2,048 rows a call. Each call has a ByteMemoryPool
// of its own, reset after each row once DuckDB has copied the row's result
// into the output vector's string heap. The functions are deterministic.
//
// Load it with `LOAD 'PATH/json_array_sort.duckdb_extension';` in a database
// opened with allow_unsigned_extensions, or `INSTALL json_array_sort FROM
// 'REPO'; LOAD json_array_sort;` from a local repository (docs/duckdb.md).
#define DUCKDB_EXTENSION_NAME json_array_sort
#include <duckdb_extension.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "json_array_sort.h"
#include "udf/zelvora_udf.h"

// DuckDB's function table, which the entry point fills in at load time.
DUCKDB_EXTENSION_EXTERN

using zelvora::base::ByteMemoryPool;
using zelvora::base::StringRef;
using zelvora::base::UDFContext;
using zelvora::base::ViewOf;

namespace {

// One input column of a chunk: its values and its validity mask (null when
// every row is valid). DuckDB hands the callback flat vectors.
struct Column {
  const void* data;
  uint64_t* validity;

  bool Valid(idx_t row) const {
    return validity == nullptr ||
           (validity[row / 64] >> (row % 64) & uint64_t{1}) != 0;
  }
};

// The bytes of a VARCHAR value, read in place: a string of 12 bytes or
// fewer lives inside the struct itself, which stays valid during the call.
StringRef BytesOf(const duckdb_string_t& s) {
  const uint32_t size = s.value.inlined.length;
  const char* data = size <= 12 ? s.value.inlined.inlined : s.value.pointer.ptr;
  return StringRef(size, data);
}

// The error of the statement for a BIGINT n outside the 32-bit range.
void CountOutOfRange(duckdb_function_info info, int64_t n) {
  char message[128];
  std::snprintf(message, sizeof message,
                "json_array_sort: n must be from -2147483648 to 2147483647, "
                "not %" PRId64,
                n);
  duckdb_scalar_function_set_error(info, message);
}

// Sorts the rows of one chunk into output. Count is the C type of n (int32_t
// for INTEGER and for the 3-argument form, int64_t for BIGINT); the chunk
// has 3, 4 or 5 columns, as the form of the call.
template <typename Count>
void SortChunk(duckdb_function_info info, duckdb_data_chunk input,
               duckdb_vector output) {
  const idx_t rows = duckdb_data_chunk_get_size(input);
  const idx_t arguments = duckdb_data_chunk_get_column_count(input);
  Column columns[5] = {};
  for (idx_t i = 0; i < arguments && i < 5; ++i) {
    duckdb_vector v = duckdb_data_chunk_get_vector(input, i);
    columns[i] = {duckdb_vector_get_data(v), duckdb_vector_get_validity(v)};
  }
  const auto* json = static_cast<const duckdb_string_t*>(columns[0].data);
  const auto* order = static_cast<const duckdb_string_t*>(columns[1].data);
  const auto* column = static_cast<const duckdb_string_t*>(columns[2].data);
  const auto* counts = static_cast<const Count*>(columns[3].data);
  const auto* descending = static_cast<const bool*>(columns[4].data);
  uint64_t* result_validity = nullptr;

  // No C++ exception may unwind into DuckDB.
  StringRef document;
  try {
    ByteMemoryPool pool(0);
    UDFContext ctx{&pool, nullptr};
    for (idx_t row = 0; row < rows; ++row) {
      bool valid = true;
      for (idx_t i = 0; i < arguments; ++i) valid &= columns[i].Valid(row);
      if (!valid) {
        if (result_validity == nullptr) {
          duckdb_vector_ensure_validity_writable(output);
          result_validity = duckdb_vector_get_validity(output);
        }
        duckdb_validity_set_row_invalid(result_validity, row);
        continue;
      }
      const int64_t n = arguments > 3 ? counts[row] : -1;
      if (n < INT32_MIN || n > INT32_MAX) return CountOutOfRange(info, n);
      const bool desc = arguments > 4 && descending[row];
      document = BytesOf(json[row]);
      StringRef order_ref = BytesOf(order[row]);
      StringRef column_ref = BytesOf(column[row]);
      StringRef out;
      json_array_sort(&ctx, &document, &order_ref, &column_ref,
                      static_cast<int32_t>(n), desc, &out);
      const std::string_view result = ViewOf(out);
      duckdb_vector_assign_string_element_len(output, row, result.data(),
                                              result.size());
      pool.Reset();
    }
  } catch (const std::bad_alloc&) {
    char message[128];
    std::snprintf(message, sizeof message,
                  "json_array_sort: out of memory on a document of %" PRIu32
                  " bytes",
                  document.size_);
    duckdb_scalar_function_set_error(info, message);
  } catch (...) {
    duckdb_scalar_function_set_error(info,
                                     "json_array_sort: the function failed");
  }
}

// Adds the form of the call with the given types after the three VARCHARs,
// computed by callback, to set.
void AddForm(duckdb_scalar_function_set set, duckdb_scalar_function_t callback,
             duckdb_type n_type, bool with_descending) {
  duckdb_scalar_function f = duckdb_create_scalar_function();
  duckdb_scalar_function_set_name(f, "json_array_sort");
  duckdb_logical_type varchar = duckdb_create_logical_type(DUCKDB_TYPE_VARCHAR);
  for (int i = 0; i < 3; ++i) duckdb_scalar_function_add_parameter(f, varchar);
  if (n_type != DUCKDB_TYPE_INVALID) {
    duckdb_logical_type count = duckdb_create_logical_type(n_type);
    duckdb_scalar_function_add_parameter(f, count);
    duckdb_destroy_logical_type(&count);
  }
  if (with_descending) {
    duckdb_logical_type boolean =
        duckdb_create_logical_type(DUCKDB_TYPE_BOOLEAN);
    duckdb_scalar_function_add_parameter(f, boolean);
    duckdb_destroy_logical_type(&boolean);
  }
  duckdb_scalar_function_set_return_type(f, varchar);
  duckdb_destroy_logical_type(&varchar);
  duckdb_scalar_function_set_function(f, callback);
  duckdb_add_scalar_function_to_set(set, f);
  duckdb_destroy_scalar_function(&f);
}

}  // namespace

// The entry point, json_array_sort_init_c_api (DuckDB derives its name from
// the file name): registers the five forms as one function set.
DUCKDB_EXTENSION_ENTRYPOINT(duckdb_connection connection,
                            duckdb_extension_info info,
                            duckdb_extension_access* access) {
  duckdb_scalar_function_set set =
      duckdb_create_scalar_function_set("json_array_sort");
  AddForm(set, SortChunk<int32_t>, DUCKDB_TYPE_INVALID, false);
  AddForm(set, SortChunk<int32_t>, DUCKDB_TYPE_INTEGER, false);
  AddForm(set, SortChunk<int64_t>, DUCKDB_TYPE_BIGINT, false);
  AddForm(set, SortChunk<int32_t>, DUCKDB_TYPE_INTEGER, true);
  AddForm(set, SortChunk<int64_t>, DUCKDB_TYPE_BIGINT, true);
  const bool registered =
      duckdb_register_scalar_function_set(connection, set) == DuckDBSuccess;
  duckdb_destroy_scalar_function_set(&set);
  if (!registered) {
    access->set_error(info,
                      "json_array_sort: the functions were not registered");
  }
  return registered;
}
