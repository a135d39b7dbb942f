/*
 * Checks StringRef, a pointer with a length, against the results that std::string gives for the
 * same bytes. Two parameterized suites run tables of string pairs through comparison and
 * concatenation, and the plain tests take null, empty and oversized references. A reference
 * borrows its bytes, so the strings behind it have to stay alive while it is used; operator+ alone
 * makes a new buffer, which the tests release with free.
 */
#include "base/string_ref.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

using zelvora::base::StringRef;
using zelvora::base::ViewOf;

namespace {

// The result points into s, so s must outlive it: the tests pass fields of the test parameter, not
// temporaries.
StringRef Ref(const std::string& s) { return StringRef(s); }

// Reduces compare's result to -1, 0 or 1, since its magnitude is not checked: Sign(-7) is 0 - 1 =
// -1.
int Sign(int v) { return (v > 0) - (v < 0); }

struct CompareCase {
  std::string lhs, rhs;
  int sign;
};

// gtest would print a case's raw bytes, padding included, which valgrind
// reports as reads of uninitialised memory.
void PrintTo(const CompareCase& c, std::ostream* os) {
  *os << Ref(c.lhs).DebugString() << " vs " << Ref(c.rhs).DebugString();
}

class CompareTest : public ::testing::TestWithParam<CompareCase> {};

// Holds each operator to the same expected sign as compare, so one that disagrees fails alone. For
// "ab" and "abc" the sign is -1: !=, <= and < must hold, the other three must not.
TEST_P(CompareTest, SignAndOperatorsAgree) {
  const CompareCase& c = GetParam();
  const StringRef a = Ref(c.lhs), b = Ref(c.rhs);
  EXPECT_EQ(Sign(StringRef::compare(a, b)), c.sign);
  EXPECT_EQ(a == b, c.sign == 0);
  EXPECT_EQ(a != b, c.sign != 0);
  EXPECT_EQ(a >= b, c.sign >= 0);
  EXPECT_EQ(a > b, c.sign > 0);
  EXPECT_EQ(a <= b, c.sign <= 0);
  EXPECT_EQ(a < b, c.sign < 0);
}

// The last case needs its explicit length 3: built from the bare literal, the string would end at
// the NUL and equal "a".
INSTANTIATE_TEST_SUITE_P(
    Bytes, CompareTest,
    ::testing::Values(CompareCase{"ab", "abc", -1}, CompareCase{"abc", "ab", 1},
                      CompareCase{"", "", 0}, CompareCase{"abc", "abc", 0},
                      CompareCase{"", "a", -1}, CompareCase{"b", "abc", 1},
                      CompareCase{"\x80", "\x7f", 1},  // bytes are unsigned
                      CompareCase{std::string("a\0b", 3), "a", 1}));

TEST(StringRefTest, EmptyReferencesWithNullDataCompareEqual) {
  EXPECT_EQ(StringRef::compare(StringRef(), StringRef(0, "x")), 0);
  EXPECT_LT(StringRef(), StringRef("a"));
}

TEST(StringRefTest, ToStringCopiesBytesAndIgnoresDataWhenEmpty) {
  EXPECT_EQ(StringRef(0, "junk").ToString(), "");
  EXPECT_EQ(StringRef().ToString(), "");
  EXPECT_EQ(StringRef(3, "a\0b").ToString(), std::string("a\0b", 3));
}

// An empty view points at "" whatever data_ holds, so that it may be handed
// to memcpy or an engine's string setter; other views are the bytes in place.
TEST(StringRefTest, ViewOfIsTheBytesInPlaceAndNeverNull) {
  for (const StringRef& empty : {StringRef(), StringRef(0, "junk")}) {
    const std::string_view v = ViewOf(empty);
    EXPECT_EQ(v.size(), 0u);
    ASSERT_NE(v.data(), nullptr);
    // Reading a byte at size 0 relies on the terminator of ""; a view left pointing at "junk"
    // would give 'j'.
    EXPECT_EQ(*v.data(), '\0');
  }
  const char bytes[] = {'a', '\0', 'b', 'c'};  // no terminator counted
  const std::string_view v = ViewOf(StringRef(3, bytes));
  // Equal pointers show that nothing was copied.
  EXPECT_EQ(v.data(), bytes);
  EXPECT_EQ(v, std::string_view("a\0b", 3));
}

TEST(StringRefTest, Constructors) {
  EXPECT_TRUE(StringRef().IsNull());
  EXPECT_TRUE(StringRef(nullptr).IsNull());
  EXPECT_EQ(StringRef(static_cast<const char*>(nullptr)).size_, 0u);
  const char* text = "hello";
  const StringRef c(text);
  EXPECT_EQ(c.size_, 5u);
  EXPECT_EQ(c.data_, text);
  EXPECT_FALSE(c.IsNull());
  const std::string s = "ab";
  EXPECT_EQ(StringRef(s).data_, s.data());
  EXPECT_EQ(StringRef(s).size_, 2u);
  EXPECT_EQ(StringRef(2, text).ToString(), "he");
}

// Only a string too long to count gives a null reference
// (string_ref_large_test); an empty one is no null.
TEST(StringRefTest, EmptyStringsGiveReferencesThatAreNotNull) {
  const std::string empty;
  for (const StringRef& r : {StringRef(empty), StringRef("")}) {
    EXPECT_EQ(r.size_, 0u);
    EXPECT_FALSE(r.IsNull());
  }
  EXPECT_EQ(StringRef(empty).data_, empty.data());
}

TEST(StringRefTest, DebugStringEscapes) {
  EXPECT_EQ(StringRef().DebugString(), "StringRef(0, null)");
  // The quote gets a backslash, while the line feed and byte 0xff become two-digit hex escapes.
  EXPECT_EQ(StringRef(4, "a\"\n\xff").DebugString(),
            "StringRef(4, \"a\\\"\\x0a\\xff\")");
}

struct ConcatCase {
  std::string lhs, rhs;
};

void PrintTo(const ConcatCase& c, std::ostream* os) {
  *os << Ref(c.lhs).DebugString() << " + " << Ref(c.rhs).DebugString();
}

class ConcatTest : public ::testing::TestWithParam<ConcatCase> {};

TEST_P(ConcatTest, NewTerminatedBuffer) {
  const ConcatCase& c = GetParam();
  const StringRef r = Ref(c.lhs) + Ref(c.rhs);
  const std::string want = c.lhs + c.rhs;
  ASSERT_NE(r.data_, nullptr);
  EXPECT_EQ(r.size_, want.size());
  EXPECT_EQ(std::string(r.data_, r.size_), want);
  // The terminator lies past size_: "ab" + "cd" has size 4 and its NUL at index 4.
  EXPECT_EQ(r.data_[r.size_], '\0');
  std::free(const_cast<char*>(r.data_));
}

INSTANTIATE_TEST_SUITE_P(Concat, ConcatTest,
                         ::testing::Values(ConcatCase{"ab", ""},
                                           ConcatCase{"", ""},
                                           ConcatCase{"", "cd"},
                                           ConcatCase{"ab", "cd"}));

TEST(StringRefTest, ConcatOfNullEmptyReferences) {
  const StringRef r = StringRef() + StringRef();
  // An empty sum still owns a buffer for its terminator, which tells it from the null data of a
  // failed concatenation.
  ASSERT_NE(r.data_, nullptr);
  EXPECT_EQ(r.size_, 0u);
  EXPECT_EQ(r.data_[0], '\0');
  std::free(const_cast<char*>(r.data_));
}

TEST(StringRefTest, ConcatThatCannotHoldItsTerminatorIsEmpty) {
  // Sizes only: the bytes are never read when the length would wrap.
  const char* p = "x";
  // With one byte more the length is UINT32_MAX, which still fits 32 bits, but the terminator
  // would make it 2^32, which wraps to 0.
  const StringRef big(UINT32_MAX - 1, p);
  for (const StringRef& r : {big + StringRef(1, p), big + big,
                             StringRef(UINT32_MAX, p) + StringRef()}) {
    EXPECT_EQ(r.size_, 0u);
    EXPECT_EQ(r.data_, nullptr);
  }
}

TEST(StringRefTest, StreamWritesTheBytes) {
  std::ostringstream os;
  // The first two write nothing; the third must be written by length, as its NUL would end a C
  // string after "a".
  os << StringRef() << StringRef(0, "junk") << StringRef(3, "a\0b");
  EXPECT_EQ(os.str(), std::string("a\0b", 3));
}

}  // namespace
