// A shared library that loads but does not export json_array_sort, and
// exports a name that is data, not a function.
extern "C" {
int not_a_udf() { return 0; }
int not_a_function = 0;
}
