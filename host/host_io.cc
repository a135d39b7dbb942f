// Input and output of the reference host program, with read(2) and
// write(2) in large blocks.
#include "host_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace zelvora {
namespace host {

Input::~Input() {
  if (owned_) close(fd_);
}

bool Input::Open(const std::string& path) {
  const bool standard = path == "-";
  name_ = standard ? "standard input" : path;
  fd_ = standard ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = errno;
    return false;
  }
  owned_ = !standard;
  struct stat st;
  if (fstat(fd_, &st) != 0) return true;  // reading tells why
  // A standard input may start inside its file: offset_ and size_ count
  // from where it stands.
  const off_t at = lseek(fd_, 0, SEEK_CUR);
  regular_ = S_ISREG(st.st_mode) && at >= 0 && at <= st.st_size;
  if (regular_) {
    offset_ = static_cast<uint64_t>(at);
    size_ = static_cast<uint64_t>(st.st_size - at);
    end_offset_ = static_cast<uint64_t>(st.st_size);
  }
  // A pipe of the default 64 KiB keeps its writer hardly ahead of the
  // reads; one of a block lets it fill the next block while lines are
  // called. Where the system refuses, the pipe stays as it is.
  if (S_ISFIFO(st.st_mode)) fcntl(fd_, F_SETPIPE_SZ, static_cast<int>(kBlock));
  return true;
}

// Reads at most size bytes into to: their count, 0 at the end, -1 on error.
ssize_t Input::ReadSome(char* to, size_t size) {
  for (;;) {
    const ssize_t n = read(fd_, to, size);
    if (n >= 0 || errno != EINTR) {
      if (n < 0) error_ = errno;
      return n;
    }
  }
}

void Input::Reserve(size_t size) {
  if (size <= text_capacity_) return;
  const size_t capacity =
      std::min<uint64_t>(std::max(size, 2 * text_capacity_), kMaxText + 1);
  void* text = std::realloc(text_.get(), capacity);
  if (text == nullptr) throw std::bad_alloc();
  text_.release();
  text_.reset(static_cast<char*>(text));
  text_capacity_ = capacity;
}

Input::Status Input::ReadWhole(std::string_view* text) {
  if (regular_ && size_ > kMaxText) return kTooLong;
  // A regular file's size (and a byte more, so that even an empty file's
  // text has memory): it is read no further, whatever is appended to it.
  Reserve(regular_ ? size_ + 1 : kBlock);
  size_t used = 0;
  while (!regular_ || used < size_) {
    Reserve(used + 1);
    size_t room = text_capacity_ - used;
    if (regular_) room = std::min<uint64_t>(room, size_ - used);
    const ssize_t n = ReadSome(text_.get() + used, room);
    if (n < 0) return kError;
    if (n == 0) break;
    used += static_cast<size_t>(n);
    if (used > kMaxText) return kTooLong;
  }
  if (regular_ && used < size_) return kError;  // it shrank: error_ is 0
  *text = std::string_view(text_.get(), used);
  return kOk;
}

// Reads more of the input into the block after end_, a regular file no
// further than the size it had when opened; false on a read error, or when
// a regular file ends before that size.
bool Input::Fill() {
  if (at_end_) return true;
  size_t room = kBlock - end_;
  if (regular_) room = std::min<uint64_t>(room, end_offset_ - offset_);
  const ssize_t n = room == 0 ? 0 : ReadSome(block_.get() + end_, room);
  if (n < 0) return false;
  if (n == 0 && regular_ && offset_ < end_offset_) return false;
  at_end_ = n == 0;
  end_ += static_cast<size_t>(n);
  offset_ += static_cast<uint64_t>(n);
  return true;
}

Input::Status Input::NextLine(char line_end, std::string_view* line) {
  if (!block_) block_.reset(new char[kBlock]);
  for (;;) {
    char* const block = block_.get();
    const void* nl = std::memchr(block + scan_, line_end, end_ - scan_);
    if (nl != nullptr) {
      const size_t at = static_cast<const char*>(nl) - block;
      *line = std::string_view(block + begin_, at - begin_);
      begin_ = scan_ = at + 1;
      return kOk;
    }
    scan_ = end_;
    if (at_end_) {
      if (begin_ == end_) return kEnd;
      *line = std::string_view(block + begin_, end_ - begin_);
      begin_ = end_;
      return kOk;
    }
    if (begin_ != 0) {
      std::memmove(block, block + begin_, end_ - begin_);
      end_ -= begin_;
      scan_ = end_;
      begin_ = 0;
    }
    if (end_ == kBlock) return LongLine(line_end, line);
    if (!Fill()) return kError;
  }
}

// The line that starts the full block and has no line_end in it, gathered in
// text_. A stream's line is gathered as it is read; a regular file's is only
// measured, and read again once its end is found, so that a line too long
// for a StringRef is never held.
Input::Status Input::LongLine(char line_end, std::string_view* line) {
  const uint64_t start = offset_ - end_;
  uint64_t length = 0;
  for (;;) {
    const char* block = block_.get();
    const void* nl = std::memchr(block, line_end, end_);
    const size_t part =
        nl != nullptr ? static_cast<const char*>(nl) - block : end_;
    if (length + part > kMaxText) return kTooLong;
    if (!regular_) {
      Reserve(length + part);
      std::memcpy(text_.get() + length, block, part);
    }
    length += part;
    begin_ = scan_ = nl != nullptr ? part + 1 : end_;
    if (nl != nullptr || at_end_) break;
    begin_ = scan_ = end_ = 0;
    if (!Fill()) return kError;
  }
  if (regular_) {
    Reserve(length);
    if (!ReadAt(start, text_.get(), length)) return kError;
  }
  *line = std::string_view(text_.get(), length);
  return kOk;
}

// Fills to with size bytes of the input at offset; false when they cannot
// be read.
bool Input::ReadAt(uint64_t offset, char* to, size_t size) {
  for (size_t done = 0; done < size;) {
    const ssize_t n =
        pread(fd_, to + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : 0;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

Input::Status RowFormat::Read(Input& in, std::string_view* row) const {
  const Input::Status status = in.NextLine(end, row);
  if (status == Input::kOk && end == '\n' && !row->empty() &&
      row->back() == '\r') {
    row->remove_suffix(1);
  }
  return status;
}

bool RowFormat::Fits(std::string_view result) const {
  return result.find(end) == std::string_view::npos;
}

bool RowFormat::Write(Output& out, std::string_view result) const {
  return out.Write(result.data(), result.size()) && out.Write(&end, 1);
}

Output::Output(int fd) : fd_(fd), buffer_(new char[kBlock]) {}

bool Output::Write(const char* data, size_t size) {
  if (error_ != 0) return false;
  if (used_ + size > kBlock && !Flush()) return false;
  if (size >= kBlock) return WriteAll(data, size);
  if (size != 0) std::memcpy(buffer_.get() + used_, data, size);
  used_ += size;
  return true;
}

bool Output::Flush() {
  const bool ok = WriteAll(buffer_.get(), used_);
  used_ = 0;
  return ok;
}

// Writes all of data, as many write(2) calls as it takes; false once one
// has failed.
bool Output::WriteAll(const char* data, size_t size) {
  while (error_ == 0 && size != 0) {
    const ssize_t n = write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : EIO;
      break;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return error_ == 0;
}

}  // namespace host
}  // namespace zelvora
