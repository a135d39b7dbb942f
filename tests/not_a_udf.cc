// A shared library that loads but does not export json_array_sort.
extern "C" int not_a_udf() { return 0; }
