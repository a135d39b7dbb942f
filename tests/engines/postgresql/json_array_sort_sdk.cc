// json_array_sort's compiled code (json_array_sort_obj) as a UDF of the
// engine bindings, to weigh the generated glue against the hand-written
// adapter: this unit gives the bindings the declaration of
// json_array_sort(ctx, json_array, order, column, n, desc, out).
#include "json_array_sort.h"
