// append_footer: writes a DuckDB loadable extension, the shared library IN
// with the 512-byte metadata footer that DuckDB reads before it loads one.
//
//   append_footer IN OUT PLATFORM C_API_VERSION EXTENSION_VERSION
//
// The footer is eight fields of 32 bytes, zero-padded, in the reverse order
// of their meaning: three unused, the ABI ("C_STRUCT"), the extension's
// version, the C API version it was built for, the platform, and last the
// magic "4"; then 256 bytes of signature, zero for an unsigned extension.
// The library must be stripped before, never after: strip drops the footer.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "usage: append_footer IN OUT PLATFORM C_API_VERSION "
                 "EXTENSION_VERSION\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string library((std::istreambuf_iterator<char>(in)),
                      std::istreambuf_iterator<char>());
  if (!in.eof() && !in) {
    std::cerr << "append_footer: cannot read " << argv[1] << "\n";
    return 1;
  }
  const char* fields[8] = {"",      "",      "",      "C_STRUCT",
                           argv[5], argv[4], argv[3], "4"};
  std::string footer(512, '\0');
  for (int i = 0; i < 8; ++i) {
    if (std::strlen(fields[i]) > 32) {
      std::cerr << "append_footer: " << fields[i] << " is over 32 bytes\n";
      return 2;
    }
    footer.replace(i * 32, std::strlen(fields[i]), fields[i]);
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << library << footer;
  out.close();
  if (!out) {
    std::cerr << "append_footer: cannot write " << argv[2] << "\n";
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
