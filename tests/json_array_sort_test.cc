// json_array_sort called through the built shared library, as a host does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json_array_sort_call.h"

using zelvora::base::ByteMemoryPool;
using zelvora::base::StringRef;
using zelvora::base::UDFContext;
using zelvora::host::ChunkCount;
using zelvora::host::InPool;
using zelvora::host::JsonArraySortFn;
using zelvora::udf_test::Call;
using zelvora::udf_test::ExpectResult;
using zelvora::udf_test::kSentinel;
using zelvora::udf_test::LoadFunction;

namespace {

// One row of the table below. The name becomes the last part of the gtest name, so it must be
// unique and hold only letters, digits or underscores. An empty want string means accepted with
// nothing to emit, which is a different outcome from nullopt.
struct Case {
  const char* name;
  Call call;
  std::optional<std::string> want;  // nullopt: rejected
};

// Kept apart from "": KeysMatchRawText, for instance, expects an accepted call that found no
// element, while EmptyText expects this.
const std::optional<std::string> kRejected = std::nullopt;

// The keys arrive as b, a, c, and each value is the rank of its key, so ascending output reads
// 1,2,3 and input order would read 2,1,3.
const char kAbc[] =
    R"([{"k":"b","v":"2"},{"k":"a","v":"1"},{"k":"c","v":"3"}])";

// Fields not named here keep the defaults of Call: sort field k, value field v, count 10,
// ascending.
Call J(std::string json) { return Call{std::move(json)}; }
Call J(std::string json, int32_t n, bool desc = false) {
  Call c{std::move(json)};
  c.n = n;
  c.desc = desc;
  return c;
}
// The sort field comes before the value field; both are strings, so a swap compiles silently.
// Names are given as raw key text, which is why one row passes a backslash escape undecoded.
Call J(std::string json, std::string order, std::string column) {
  Call c{std::move(json)};
  c.order = std::move(order);
  c.column = std::move(column);
  return c;
}

// Nested(3) gives [[[]]], balanced, so that the walk can step over it and go on to what follows.
std::string Nested(int depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// count keys: prefix followed by 0000, 0001, ...
std::vector<std::string> Numbered(const std::string& prefix, int count) {
  std::vector<std::string> keys;
  for (int i = 0; i < count; ++i) {
    // Adding 10000 and dropping the first digit pads with zeros: i = 7 gives 10007, then 0007.
    // Byte order therefore equals numeric order. This holds for counts up to 10000; at i = 10000
    // the text would be 0000 again.
    keys.push_back(prefix + std::to_string(10000 + i).substr(1));
  }
  return keys;
}

// The keys (distinct, no escapes), each its own value, arriving scrambled
// and each second one coming again later with the value "x", which must
// lose; all asked for.
Call Scrambled(const std::vector<std::string>& keys, bool desc) {
  const size_t count = keys.size();
  std::string json = "[";
  auto add = [&](const std::string& key, const std::string& value) {
    // A size of 1 means that only the opening bracket is there, so the first element gets no
    // comma. Key and value are pasted in as they are, hence the ban on escapes.
    json += (json.size() > 1 ? "," : "") + std::string(R"({"k":")") + key +
            R"(","v":")" + value + R"("})";
  };
  for (size_t j = 0; j < count; ++j) {
    // The step of 17 visits each index exactly once only if count is no multiple of 17, as with 40
    // and 3000. For 40 keys the indices run 5, 22, 39, 16 and so on. With a multiple of 17 some
    // keys would never be added here, and InOrder would no longer match.
    const std::string& key = keys[(j * 17 + 5) % count];
    add(key, key);
  }
  // The repeats come after all the first arrivals, so an x in the output means that a later value
  // replaced an earlier one. Forty keys make 60 elements.
  for (size_t i = 0; i < count; i += 2) add(keys[i], "x");
  return J(json + "]", -1, desc);
}

// What Scrambled's row gives: the keys in byte order, joined.
std::string InOrder(std::vector<std::string> keys, bool desc) {
  // std::string compares its chars as unsigned bytes, the same order that the KeysCompareAsBytes
  // row expects of the library.
  std::sort(keys.begin(), keys.end());
  if (desc) std::reverse(keys.begin(), keys.end());
  std::string out;
  // The separator depends on out being non-empty, so an empty first key would lose its comma. The
  // keys from Numbered are never empty.
  for (const std::string& key : keys) out += (out.empty() ? "" : ",") + key;
  return out;
}

// These two lists must stay above kCases: its initializers read them, and globals in one source
// file are initialized in order of definition.
const std::vector<std::string> kForty = Numbered("", 40);
const std::vector<std::string> kThousands = Numbered("key-", 3000);

// Raw literals hand backslash escapes to the parser undecoded, while ordinary literals with \x put
// the bytes themselves into the document. Two rows traced: FewBestKeptAsTheyCome sees c=1, b=2, c
// again, a=4, b again; the first values sorted by key are 4,2,1, and a count of 2 leaves 4,2.
// MissingCommaBetweenElements stops after the first element, so it gives 2 although later elements
// look whole.
const Case kCases[] = {
    // Ordering, count and direction.
    {"Ascending", J(kAbc), "1,2,3"},
    {"CountCuts", J(kAbc, 2), "1,2"},
    {"Descending", J(kAbc, 2, true), "3,2"},
    {"DescendingAll", J(kAbc, -1, true), "3,2,1"},
    {"MinusOneIsAll", J(kAbc, -1), "1,2,3"},
    {"CountOfOne", J(kAbc, 1), "1"},
    // Each key better than all before it, and held keys coming again.
    {"FewBestKeptAsTheyCome",
     J(R"([{"k":"c","v":"1"},{"k":"b","v":"2"},{"k":"c","v":"3"},)"
       R"({"k":"a","v":"4"},{"k":"b","v":"5"}])",
       2),
     "4,2"},
    {"FewBestKeptAsTheyComeDescending",
     J(R"([{"k":"c","v":"1"},{"k":"b","v":"2"},{"k":"c","v":"3"},)"
       R"({"k":"a","v":"4"},{"k":"b","v":"5"}])",
       2, true),
     "1,2"},
    {"CountZeroIsEmpty", J(kAbc, 0), ""},
    {"NegativeCountIsHuge", J(kAbc, INT32_MIN), "1,2,3"},
    {"EmptyArray", J("[]"), ""},
    {"WhitespaceAround", J(" \n[ {\"k\" : \"a\" , \"v\":\"1\"} ]\t\r\n"), "1"},
    {"KeysCompareAsBytes",
     J(R"([{"k":"9","v":"nine"},{"k":"10","v":"ten"},{"k":"a","v":"a"},)"
       R"({"k":"B","v":"B"},{"k":"\u00e9","v":"e"},{"k":"z","v":"z"}])"),
     "ten,nine,B,a,z,e"},
    {"PrefixSortsFirst", J(R"([{"k":"ab","v":"2"},{"k":"a","v":"1"}])"), "1,2"},
    {"FirstOfEqualKeysWins", J(R"([{"k":"a","v":"1"},{"k":"a","v":"2"}])"),
     "1"},
    {"FirstOfEqualEmptyKeysWins",
     J(R"([{"k":"","v":""},{"k":"","v":"2"},{"k":"a","v":"1"}])"), ",1"},

    // Many keys arriving scrambled, each second one coming again later with
    // a value that loses. Each way of sorting them is met in
    // key_sort_test.cc.
    {"ManyKeys", Scrambled(kForty, false), InOrder(kForty, false)},
    {"ThousandsOfKeysDescending", Scrambled(kThousands, true),
     InOrder(kThousands, true)},

    // Which field a lookup finds.
    {"FirstSortFieldWins",
     J(R"([{"k":"z","k":"a","v":"1"},{"k":"m","v":"2"}])"), "2,1"},
    {"ValueAfterSortFieldFirst", J(R"([{"v":"1","k":"a","v":"2"}])"), "2"},
    {"ValueWrapsAround", J(R"([{"v":"1","v":"2","k":"a"}])"), "1"},
    {"FirstValueMatchNotString",
     J(R"([{"k":"a","v":1,"v":"x"},{"k":"b","v":"2"}])"), "2"},
    {"NonStringFieldsSkip",
     J(R"([{"k":1,"v":"x"},{"k":"a","v":null},{"k":"b","v":true},)"
       R"({"k":"c","v":["x"]},{"k":"d","v":{"x":"y"}},{"k":"e","v":"5"}])"),
     "5"},
    {"MissingFieldsSkip",
     J(R"([{"v":"1"},{"k":"a"},{"K":"b","V":"2"},{"k":"c","v":"3"}])"), "3"},
    {"NonObjectsSkip",
     J(R"([1,"s",null,true,{},[{"k":"a","v":"1"}],{"k":"b","v":"2"}])"), "2"},
    {"KeysMatchRawText", J(R"([{"\u006b":"a","v":"1"}])"), ""},
    {"EscapedKeyByItsRawName", J(R"([{"\u006b":"a","v":"1"}])", "\\u006b", "v"),
     "1"},
    {"EmptyName", J(R"([{"":"a","v":"1"}])", "", "v"), "1"},

    // Decoding of the two strings that are read.
    {"EscapedLineFeed", J(R"([{"k":"a","v":"x\ny"}])"), "x\ny"},
    {"AllSimpleEscapes", J(R"([{"k":"a","v":"\"\\\/\b\f\n\r\t"}])"),
     "\"\\/\b\f\n\r\t"},
    {"UnicodeEscape", J(R"([{"k":"a","v":"\u00e9\u00C9"}])"),
     "\xc3\xa9\xc3\x89"},
    {"SurrogatePair", J(R"([{"k":"a","v":"\ud83d\ude00"}])"),
     "\xf0\x9f\x98\x80"},
    {"EscapedNul", J(R"([{"k":"a","v":"x\u0000y"}])"), std::string("x\0y", 3)},
    {"RawUtf8", J("[{\"k\":\"a\",\"v\":\"\xe2\x82\xac\"}]"), "\xe2\x82\xac"},
    {"BadEscapeSkips", J(R"([{"k":"a","v":"1"},{"k":"b","v":"\q"}])"), "1"},
    {"LoneSurrogateSkips",
     J(R"([{"k":"a","v":"1"},{"k":"b","v":"\ud800"},{"k":"c","v":"\udc00x"}])"),
     "1"},
    {"BadHexSkips", J(R"([{"k":"a","v":"1"},{"k":"b","v":"\u00g0"}])"), "1"},
    {"BadEscapeInSortKeySkips", J(R"([{"k":"\x","v":"0"},{"k":"a","v":"1"}])"),
     "1"},
    {"BadEscapeUnreadIsUnnoticed",
     J(R"([{"x":"\q","k":"a","v":"1","y":"\q"}])"), "1"},
    {"CommaInValueKept", J(R"([{"k":"a","v":"x,y"},{"k":"b","v":"z"}])"),
     "x,y,z"},
    {"EmptyKeyAndEmptyValue", J(R"([{"k":"","v":"e"},{"k":"a","v":""}])"),
     "e,"},

    // Rejected before any element is read.
    {"EmptyText", J(""), kRejected},
    {"WhitespaceOnly", J(" \t\n\r"), kRejected},
    {"RootObject", J(R"({"k":"a","v":"1"})"), kRejected},
    {"RootString", J(R"("[]")"), kRejected},
    {"RootNumber", J("1"), kRejected},
    {"RootTrue", J("true"), kRejected},
    {"RootNull", J("null"), kRejected},
    {"CutAfterComma", J(R"([{"k":"a","v":"1"},)"), kRejected},
    {"CutAfterBrace", J(R"([{"k":"a","v":"1"})"), kRejected},
    {"TrailingWord", J(R"([{"k":"a","v":"1"}] x)"), kRejected},
    {"UnclosedString", J(R"([{"k":"a","v":"1"}] ")"), kRejected},
    {"RawTabInUnreadString", J("[{\"k\":\"a\",\"v\":\"1\",\"x\":\"\t\"}]"),
     kRejected},
    {"RawLineFeedInValue", J("[{\"k\":\"a\",\"v\":\"1\n\"}]"), kRejected},
    {"InvalidUtf8InUnreadString",
     J("[{\"k\":\"a\",\"v\":\"1\"},{\"x\":\"\xff\"}]"), kRejected},
    {"OverlongUtf8", J("[{\"k\":\"a\",\"v\":\"\xc0\xaf\"}]"), kRejected},
    {"ByteOrderMark", J("\xef\xbb\xbf[{\"k\":\"a\",\"v\":\"1\"}]"), kRejected},

    // Structural faults while walking: what came before is kept.
    {"CutInsideNestedArray", J(R"([{"k":"a","v":"1"},{"x":[1,[2])"), "1"},
    {"SecondArrayIgnored", J(R"([{"k":"a","v":"1"}][{"k":"b","v":"2"}])"), "1"},
    {"StrayBracketIgnored", J(R"([{"k":"a","v":"1"}]])"), "1"},
    {"MissingCommaBetweenElements",
     J(R"([{"k":"b","v":"2"} {"k":"a","v":"1"},{"k":"c","v":"3"}])"), "2"},
    {"MissingColon",
     J(R"([{"k":"b","v":"2"},{"k" "a","v":"1"},{"k":"c","v":"3"}])"), "2"},
    {"NonStringKey",
     J(R"([{"k":"b","v":"2"},{1:"a","k":"a","v":"1"},{"k":"c","v":"3"}])"),
     "2"},
    {"EmptySlotEndsWalk", J(R"([{"k":"b","v":"2"},,{"k":"a","v":"1"}])"), "2"},
    {"TrailingCommaAfterLastElement",
     J(R"([{"k":"b","v":"2"},{"k":"a","v":"1"},])"), "1,2"},
    {"TrailingCommaAfterLastField",
     J(R"([{"k":"b","v":"2",},{"k":"a","v":"1"}])"), "1,2"},
    {"DeepNestingSkipped", J("[" + Nested(5000) + R"(,{"k":"a","v":"1"}])"),
     "1"},
    {"DeepNestingInsideField",
     J(R"([{"x":)" + Nested(5000) + R"(,"k":"a","v":"1"}])"), "1"},

    // Sort and value field are the same.
    {"SameFieldOnce", J(R"([{"k":"b"},{"k":"a"}])", "k", "k"), "a,b"},
    {"SameFieldTwice", J(R"([{"k":"a","k":"b"},{"k":"c"}])", "k", "k"), "b,c"},
    {"SameFieldLaterNotString", J(R"([{"k":"a","k":1},{"k":"c"}])", "k", "k"),
     "c"},
    {"SameFieldLongValue",
     J(R"([{"k":")" + std::string(100000, 'x') + R"("}])", "k", "k"),
     std::string(100000, 'x')},
    {"SameFieldEscapedValue", J(R"([{"k":"\u00e9\n"}])", "k", "k"),
     "\xc3\xa9\n"},
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Case. Without
// it a failure would print the raw bytes of the row.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The fixture holds no state: each row runs on a fresh pool made inside Call::Run, so rows don't
// depend on their order.
class JsonArraySortTest : public ::testing::TestWithParam<Case> {};

TEST_P(JsonArraySortTest, Result) {
  // Run also gives nullopt when the library can't be loaded, but LoadFunction records a failure
  // each time, so a row that wants a rejection can't pass that way.
  ExpectResult(GetParam().call, GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Cases, JsonArraySortTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

// Empty references whose data_ is null stand for the empty text and name.
TEST(JsonArraySortNullData, EmptyReferencesWithNullData) {
  JsonArraySortFn fn = LoadFunction();
  // Stops the test here, since calling through a null function pointer would crash the whole test
  // program.
  ASSERT_NE(fn, nullptr);
  ByteMemoryPool pool(0);
  UDFContext ctx{&pool, nullptr};
  // Each field holds a different value, so the result shows which one was taken as the value: 1
  // when the empty name is the sort field, a when it is the value field.
  const std::string doc = R"([{"":"a","v":"1"}])";
  StringRef json(doc), empty, column("v"), out(3, kSentinel);
  fn(&ctx, &empty, &column, &column, 10, false, &out);
  // This compares addresses, not text: a rejected call must leave data_ as the caller set it.
  EXPECT_EQ(out.data_, kSentinel);
  EXPECT_EQ(ChunkCount(pool), 0u);
  fn(&ctx, &json, &empty, &column, 10, false, &out);
  EXPECT_EQ(out.ToString(), "1");
  fn(&ctx, &json, &column, &empty, 10, false, &out);
  EXPECT_EQ(out.ToString(), "a");
}

TEST(JsonArraySortPool, CountZeroStillTakesPoolMemory) {
  JsonArraySortFn fn = LoadFunction();
  ASSERT_NE(fn, nullptr);
  ByteMemoryPool pool(0);
  UDFContext ctx{&pool, nullptr};
  StringRef json(kAbc), order("k"), column("v"), out(3, kSentinel);
  fn(&ctx, &json, &order, &column, 0, false, &out);
  // A rejected call leaves size 0 as well, so only the changed data_ on the next line proves that
  // the call was accepted.
  EXPECT_EQ(out.size_, 0u);
  EXPECT_NE(out.data_, kSentinel);
  EXPECT_EQ(ChunkCount(pool), 1u);
  // With a length of 0 this checks the pointer alone: even an empty result must point into the
  // pool.
  EXPECT_TRUE(InPool(pool, out.data_, 0));
}

TEST(JsonArraySortPool, ResultsAccumulateInOnePool) {
  JsonArraySortFn fn = LoadFunction();
  ASSERT_NE(fn, nullptr);
  ByteMemoryPool pool(0);
  UDFContext ctx{&pool, nullptr};
  StringRef json(kAbc), order("k"), column("v"), first, second;
  fn(&ctx, &json, &order, &column, 10, false, &first);
  fn(&ctx, &json, &order, &column, 10, true, &second);
  // Both results are read only after the second call, so this also shows that the second call left
  // the first one's bytes alone.
  EXPECT_EQ(first.ToString(), "1,2,3");
  EXPECT_EQ(second.ToString(), "3,2,1");
  EXPECT_EQ(second.data_, first.data_ + 5);  // bump allocation, no gap
  EXPECT_EQ(ChunkCount(pool), 1u);

  // A result larger than a default chunk gets a chunk of its own size.
  const std::string big =
      R"([{"k":"a","v":")" + std::string(10000, 'x') + R"("}])";
  StringRef big_ref(big), out;
  fn(&ctx, &big_ref, &order, &column, 10, false, &out);
  EXPECT_EQ(out.size_, 10000u);
  EXPECT_EQ(ChunkCount(pool), 2u);
  // The newest chunk is at the head; the earlier one stays in the pool behind it, which makes the
  // count 2.
  const auto head = zelvora::host::ViewChunk(zelvora::host::HeadChunk(pool));
  EXPECT_EQ(head.size, 10000u);
  EXPECT_EQ(out.data_, head.mem);
}

}  // namespace
