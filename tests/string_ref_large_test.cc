// StringRef from a std::string and from a C string of 4 GiB and more, past
// what size_ counts: a null reference, never one of the length's low 32
// bits. The strings are 4 GiB of address space that a few MiB of memory
// back (the resident size counts each mapping of the same memory, so it
// shows 4 GiB), so that the test costs no more than any other: operator new
// hands std::string that space.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "base/string_ref.h"

using zelvora::base::StringRef;

namespace {

constexpr size_t kBlock = size_t{1} << 20;
// kSpan bytes of 'x': kShared of them one block of shared memory mapped
// again and again, the rest, around 4 GiB where the tests' strings end,
// memory of their own.
constexpr size_t kShared = size_t{UINT32_MAX} + 1 - kBlock;
constexpr size_t kSpan = kShared + 2 * kBlock;

// The address space of kSpan bytes; data() is null when it cannot be made.
class LongText {
 public:
  LongText() {
    void* base = mmap(nullptr, kSpan, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) return;
    data_ = static_cast<char*>(base);
    const int fd = memfd_create("string_ref_large_test", MFD_CLOEXEC);
    bool ok = fd >= 0 && ftruncate(fd, kBlock) == 0;
    for (size_t at = 0; ok && at < kShared; at += kBlock) {
      ok = mmap(data_ + at, kBlock, PROT_READ | PROT_WRITE,
                MAP_SHARED | MAP_FIXED | MAP_POPULATE, fd, 0) != MAP_FAILED;
    }
    if (fd >= 0) close(fd);
    if (!ok) {
      munmap(data_, kSpan);
      data_ = nullptr;
      return;
    }
    std::memset(data_, 'x', kBlock);
    std::memset(data_ + kShared, 'x', kSpan - kShared);
  }
  LongText(const LongText&) = delete;
  LongText& operator=(const LongText&) = delete;
  ~LongText() {
    if (data_ != nullptr) munmap(data_, kSpan);
  }

  char* data() const { return data_; }

  // A C string of length bytes, length at least kShared.
  const char* CString(size_t length) {
    std::memset(data_ + kShared, 'x', kSpan - kShared);
    data_[length] = '\0';
    return data_;
  }

 private:
  char* data_ = nullptr;
};

LongText& Text() {
  static LongText* const text = new LongText;
  return *text;
}

// The block that operator new hands out from Text(), or null.
void* g_long_block = nullptr;

struct SizeCase {
  const char* name;
  size_t length;
  bool kept;  // the reference holds the string; else it is null
};

const SizeCase kSizeCases[] = {
    {"MostThatFits", UINT32_MAX, true},
    {"OneByteMore", size_t{UINT32_MAX} + 1, false},
    {"FourBytesMore", size_t{UINT32_MAX} + 4, false},
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class LongStringTest : public ::testing::TestWithParam<SizeCase> {
 protected:
  void SetUp() override {
    if (Text().data() == nullptr) GTEST_SKIP() << "no room for 4 GiB";
  }

  static void Check(const StringRef& r, const char* data, size_t length,
                    bool kept) {
    if (kept) {
      EXPECT_EQ(r.size_, length);
      EXPECT_EQ(r.data_, data);
    } else {
      EXPECT_EQ(r.size_, 0u);
      EXPECT_TRUE(r.IsNull());
    }
  }
};

TEST_P(LongStringTest, FromCString) {
  const SizeCase& c = GetParam();
  const char* text = Text().CString(c.length);
  ASSERT_EQ(std::strlen(text), c.length);
  Check(StringRef(text), text, c.length, c.kept);
}

TEST_P(LongStringTest, FromStdString) {
  const SizeCase& c = GetParam();
  const std::string s(c.length, 'x');
  ASSERT_EQ(static_cast<const void*>(s.data()), Text().data());
  Check(StringRef(s), s.data(), c.length, c.kept);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LongStringTest, ::testing::ValuesIn(kSizeCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace

// A block of more than 2 GiB comes from Text(), one at a time; every other
// from malloc.
void* operator new(size_t size) {
  if (size > size_t{1} << 31) {
    if (g_long_block != nullptr || size > kSpan || Text().data() == nullptr) {
      throw std::bad_alloc();
    }
    g_long_block = Text().data();
    return g_long_block;
  }
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

// The others come from malloc, which free releases.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
  if (p != nullptr && p == g_long_block) {
    g_long_block = nullptr;
  } else {
    std::free(p);
  }
}

void operator delete(void* p, size_t) noexcept { operator delete(p); }
#pragma GCC diagnostic pop
