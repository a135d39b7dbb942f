// Input and output of the reference host program: an input read whole or
// line by line with read(2) in large blocks, and standard output written
// with write(2) in large blocks. Every failure is kept with its errno, and
// no text is handed out that a StringRef (32-bit size) cannot hold.
#ifndef ZELVORA_HOST_HOST_IO_H_
#define ZELVORA_HOST_HOST_IO_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace zelvora {
namespace host {

// The most bytes that a StringRef can hold.
constexpr uint64_t kMaxText = UINT32_MAX;

// FILE or standard input, read once from start to end.
class Input {
 public:
  enum Status { kOk, kEnd, kTooLong, kError };

  Input() = default;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input();

  // Opens path, "-" for standard input. False with error() set when the
  // file cannot be opened; a standard input that is closed fails on reading.
  bool Open(const std::string& path);
  // The path, or "standard input": the input's name in messages.
  const std::string& name() const { return name_; }
  // The errno of the failed open or read; 0 when the file shrank while
  // being read.
  int error() const { return error_; }

  // A regular file is read up to the size it had when opened, and no
  // further: what is appended while it is read is not part of the input.
  //
  // The whole input, valid while the input lives. kTooLong when it holds more
  // than kMaxText bytes: a regular file is measured before it is read, anything
  // else is read no further than one byte past kMaxText. kError also when a
  // regular file ends before the size it had when opened.
  Status ReadWhole(std::string_view* text);
  // The next line, ended by the byte line_end ('\n', or another such as
  // NUL), without it; valid until the next call; kEnd after the last. A last
  // line without its end is a line. kTooLong for a line of more than kMaxText
  // bytes; kError also when a regular file ends before the size it had when
  // opened (the lines before are handed out, the cut one is not).
  Status NextLine(char line_end, std::string_view* line);

 private:
  static constexpr size_t kBlock = size_t{1} << 20;

  ssize_t ReadSome(char* to, size_t size);
  bool Fill();
  Status LongLine(char line_end, std::string_view* line);
  bool ReadAt(uint64_t offset, char* to, size_t size);
  // Makes text_ hold at least size bytes, keeping those it holds. It grows
  // at least twofold, so that appending takes linear time, but never past
  // kMaxText + 1 bytes. Throws std::bad_alloc when memory has run out.
  void Reserve(size_t size);

  struct Free {
    void operator()(char* p) const { std::free(p); }
  };

  int fd_ = -1;
  bool owned_ = false;       // fd_ is closed by the destructor
  bool regular_ = false;     // a regular file: its size is known and it can be
                             // read again at an offset
  uint64_t size_ = 0;        // a regular file's bytes left when opened
  uint64_t end_offset_ = 0;  // its size then, where its reads must end
  std::string name_;
  int error_ = 0;
  // Line reading: block_[begin_, end_) is read and not handed out yet, and
  // holds no line end before scan_. offset_ is where the next read starts.
  std::unique_ptr<char[]> block_;
  size_t begin_ = 0, scan_ = 0, end_ = 0;
  uint64_t offset_ = 0;
  bool at_end_ = false;
  // A whole input, or a line longer than the block: heap memory that
  // realloc grows, which moves a large block by remapping its pages
  // rather than copying them.
  std::unique_ptr<char, Free> text_;
  size_t text_capacity_ = 0;
};

// Standard output (or another descriptor), written in blocks of 64 KiB. The
// first failed write stops all further writes.
class Output {
 public:
  explicit Output(int fd);

  // Appends data; false once a write has failed.
  bool Write(const char* data, size_t size);
  // Writes out what is buffered; false once a write has failed.
  bool Flush();
  // The errno of the failed write.
  int error() const { return error_; }

 private:
  static constexpr size_t kBlock = size_t{64} << 10;

  bool WriteAll(const char* data, size_t size);

  int fd_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  int error_ = 0;
};

// The rows of --rows and their results, one for one: each row of the input
// and each result written ends with the row end, '\n' or, for rows and
// results that hold new lines, NUL. A result that holds the row end would
// read as more than one, so it is not written.
struct RowFormat {
  char end;

  // The next row without its end, and in lines without a '\r' before it;
  // as Input::NextLine.
  Input::Status Read(Input& in, std::string_view* row) const;
  // True when result holds no row end.
  bool Fits(std::string_view result) const;
  // Writes result and the row end; false once a write has failed.
  bool Write(Output& out, std::string_view result) const;
};

}  // namespace host
}  // namespace zelvora

#endif  // ZELVORA_HOST_HOST_IO_H_
