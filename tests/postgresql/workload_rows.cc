// workload_rows: the benchmark workloads as rows, one JSON array per line
// (NDJSON), for loading into a database table.
//
//   workload_rows ROWS OBJECTS [MAX_OBJECTS]
//
// Row i (from 0) is bench::MakeDocument with seed i + 1 and OBJECTS objects,
// or, with MAX_OBJECTS, OBJECTS + i % (MAX_OBJECTS - OBJECTS + 1) of them.
// The documents hold no backslash, tab or line feed, so a line is also a
// row of COPY's text format.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "workload.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: workload_rows ROWS OBJECTS [MAX_OBJECTS]\n";
    return 2;
  }
  const size_t rows = std::strtoull(argv[1], nullptr, 10);
  const size_t objects = std::strtoull(argv[2], nullptr, 10);
  const size_t max_objects =
      argc == 4 ? std::strtoull(argv[3], nullptr, 10) : objects;
  if (max_objects < objects) {
    std::cerr << "workload_rows: MAX_OBJECTS is below OBJECTS\n";
    return 2;
  }
  for (size_t i = 0; i < rows; ++i) {
    const size_t n = objects + i % (max_objects - objects + 1);
    std::cout << zelvora::bench::MakeDocument(n, i + 1) << '\n';
  }
  return std::cout.good() ? 0 : 1;
}
