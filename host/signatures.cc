/*
 * Turns the section text of a built UDF library into Signature records without loading the
 * library. ReadSignatures copies the whole file into memory, SectionText finds the section through
 * the ELF section headers, and ParseLine splits each line of it at the tabs. The kKinds table
 * serves both directions, text to kind while parsing and kind to text in KindName.
 */
#include "signatures.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

namespace zelvora {
namespace host {
namespace {

struct KindText {
  udf::Kind kind;
  const char* name;
};

// Order matters: KindName returns the first match, so kString prints as "string", while KindOf
// accepts "const-string" for the same kind.
constexpr KindText kKinds[] = {
    {udf::Kind::kString, "string"}, {udf::Kind::kString, "const-string"},
    {udf::Kind::kInt32, "int32"},   {udf::Kind::kInt64, "int64"},
    {udf::Kind::kDouble, "double"}, {udf::Kind::kBool, "bool"},
    {udf::Kind::kDate, "date"},     {udf::Kind::kTimestamp, "timestamp"},
};

bool KindOf(std::string_view name, udf::Kind* kind) {
  for (const KindText& k : kKinds) {
    if (name == k.name) {
      *kind = k.kind;
      return true;
    }
  }
  return false;
}

// The bytes of the section .zelvora_udf of the ELF image, or "" when it has
// none. False when image is no 64-bit ELF file or its tables lie outside it.
bool SectionText(const std::string& image, std::string* text) {
  Elf64_Ehdr header;
  if (image.size() < sizeof header) return false;
  std::memcpy(&header, image.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr)) {
    return false;
  }
  const uint64_t table_size = uint64_t{header.e_shnum} * sizeof(Elf64_Shdr);
  // Testing e_shoff first keeps the subtraction from wrapping. An image with no section headers
  // fails the last test, since any index is >= 0.
  if (header.e_shoff > image.size() ||
      table_size > image.size() - header.e_shoff ||
      header.e_shstrndx >= header.e_shnum) {
    return false;
  }
  auto section = [&](size_t i) {
    Elf64_Shdr s;
    std::memcpy(&s, image.data() + header.e_shoff + i * sizeof s, sizeof s);
    return s;
  };
  auto inside = [&](const Elf64_Shdr& s) {
    return s.sh_type == SHT_NOBITS || (s.sh_offset <= image.size() &&
                                       s.sh_size <= image.size() - s.sh_offset);
  };
  const Elf64_Shdr names = section(header.e_shstrndx);
  if (!inside(names)) return false;
  const std::string_view name_table(image.data() + names.sh_offset,
                                    names.sh_size);
  // The 13 bytes are the 12 of the name and its terminator, so a longer name such as .zelvora_udf2
  // does not match.
  const std::string_view wanted(".zelvora_udf\0", 13);
  text->clear();
  for (size_t i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr s = section(i);
    if (s.sh_name >= name_table.size() ||
        name_table.substr(s.sh_name, wanted.size()) != wanted) {
      continue;
    }
    if (!inside(s) || s.sh_type == SHT_NOBITS) return false;
    text->assign(image.data() + s.sh_offset, s.sh_size);
  }
  return true;
}

// Reads one signature line; false when it is none.
bool ParseLine(const std::string& line, Signature* signature) {
  // For example, "f", "int64", "string", "double" between tabs gives result kInt64 and arguments
  // {kString, kDouble}. The text "?" is in no kKinds row, so a line holding it is refused.
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) {
    fields.push_back(field);
  }
  if (fields.size() < 2 || fields[0].empty() ||
      !KindOf(fields[1], &signature->result)) {
    return false;
  }
  signature->name = fields[0];
  signature->arguments.clear();
  for (size_t i = 2; i < fields.size(); ++i) {
    udf::Kind kind;
    if (!KindOf(fields[i], &kind)) return false;
    signature->arguments.push_back(kind);
  }
  return true;
}

}  // namespace

const char* KindName(udf::Kind kind) {
  for (const KindText& k : kKinds) {
    if (k.kind == kind) return k.name;
  }
  return "?";
}

// After a bad line, *signatures still holds the lines parsed before it.
bool ReadSignatures(const std::string& path, std::vector<Signature>* signatures,
                    std::string* error) {
  signatures->clear();
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  std::string text;
  if (!file || !SectionText(bytes.str(), &text)) {
    *error = "cannot read the signatures of " + path + ": no ELF library";
    return false;
  }
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // Zero bytes between two lines land at the front of the later one and would become part of its
    // name. A line of zeros alone gives npos, which erases it whole.
    line.erase(0, line.find_first_not_of('\0'));
    if (line.empty()) continue;
    Signature signature;
    if (!ParseLine(line, &signature)) {
      *error = path + " holds a signature the host cannot read: " + line;
      return false;
    }
    signatures->push_back(signature);
  }
  return true;
}

}  // namespace host
}  // namespace zelvora
