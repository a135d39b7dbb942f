// json_array_sort's behaviour, a row a point: ordering, count and direction,
// many keys, which field a lookup finds, decoding, rejected text, structural
// faults, and equal sort and value fields.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "cases/cases.h"
#include "support/case.h"

using zelvora::kit::Args;
using zelvora::kit::Case;
using zelvora::kit::J;
using zelvora::kit::kRejected;

namespace {

const char kAbc[] =
    R"([{"k":"b","v":"2"},{"k":"a","v":"1"},{"k":"c","v":"3"}])";

std::string Nested(int depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// count keys: prefix followed by 0000, 0001, ...
std::vector<std::string> Numbered(const std::string& prefix, int count) {
  std::vector<std::string> keys;
  for (int i = 0; i < count; ++i) {
    keys.push_back(prefix + std::to_string(10000 + i).substr(1));
  }
  return keys;
}

// The keys (distinct, no escapes), each its own value, arriving scrambled
// and each second one coming again later with the value "x", which must
// lose; all asked for.
Args Scrambled(const std::vector<std::string>& keys, bool desc) {
  const size_t count = keys.size();
  std::string json = "[";
  auto add = [&](const std::string& key, const std::string& value) {
    json += (json.size() > 1 ? "," : "") + std::string(R"({"k":")") + key +
            R"(","v":")" + value + R"("})";
  };
  for (size_t j = 0; j < count; ++j) {
    const std::string& key = keys[(j * 17 + 5) % count];
    add(key, key);
  }
  for (size_t i = 0; i < count; i += 2) add(keys[i], "x");
  return J(json + "]", -1, desc);
}

// What Scrambled's row gives: the keys in byte order, joined.
std::string InOrder(std::vector<std::string> keys, bool desc) {
  std::sort(keys.begin(), keys.end());
  if (desc) std::reverse(keys.begin(), keys.end());
  std::string out;
  for (const std::string& key : keys) out += (out.empty() ? "" : ",") + key;
  return out;
}

const std::vector<std::string> kForty = Numbered("", 40);
const std::vector<std::string> kThousands = Numbered("key-", 3000);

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
    // A name that no key's text can hold, with a " that no backslash
    // escapes or ending in a lone backslash, matches nothing, however the
    // text runs on after a key.
    {"NameEndingInLoneBackslash",
     J(R"([{"a\"b":"x","v":"1"},{"a\"b":"w","v":"2"}])", R"(a\)", "v"), ""},
    {"NameOfOneBackslash", J(R"([{"\"":"x","v":"1"}])", R"(\)", "v"), ""},
    {"NameEndingInThreeBackslashes",
     J(R"([{"a\\\"b":"x","v":"1"}])", R"(a\\\)", "v"), ""},
    {"SortNameRunningIntoValue",
     J(R"([{"a":"b","v":"1"},{"a":"c","v":"2"}])", R"(a":"b)", "v"), ""},
    {"ValueNameRunningIntoValue",
     J(R"([{"a":"b","v":"1"},{"a":"c","v":"2"}])", "a", R"(v":"1)"), ""},
    {"QuoteAfterEscapedBackslash",
     J(R"([{"a\\":"b","v":"1"}])", R"(a\\":"b)", "v"), ""},
    {"SameNameNoKeyHolds",
     J(R"([{"a\"b":"x"},{"a\"b":"w"}])", R"(a\)", R"(a\)"), ""},
    // Every name a key's text can hold still matches it byte for byte.
    {"NameWithEscapedQuote",
     J(R"([{"a\"b":"x","v":"1"},{"a":"w","v":"2"}])", R"(a\"b)", "v"), "1"},
    {"NameEndingInEscapedBackslash",
     J(R"([{"a\\":"x","v":"1"},{"a":"w","v":"2"}])", R"(a\\)", "v"), "1"},
    {"NameEndingInEscapedQuote",
     J(R"([{"a\\\"":"x","v":"1"},{"a\\":"w","v":"2"}])", R"(a\\\")", "v"), "1"},
    {"ValueNameWithEscapes",
     J(R"([{"k":"a","\"\\":"1"},{"k":"b","\"":"2"}])", "k", R"(\"\\)"), "1"},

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
    {"TrailingObject", J(R"([{"k":"a","v":"1"}]{})"), kRejected},
    {"TrailingNumber", J(R"([{"k":"a","v":"1"}] 1)"), kRejected},
    {"TrailingOpenBracket", J(R"([{"k":"a","v":"1"}] [)"), kRejected},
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
    {"TrailingTextEndingInBracketIgnored",
     J(R"([{"k":"a","v":"1"}] x {"a":1} ])"), "1"},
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
    // What the walk skips it skips by counting brackets of either kind, up
    // to the first that closes more than it opened; the walk goes on from
    // there, even past the array's own "]".
    {"EmptySlotSkipsToAClosingBracket",
     J(R"([{"k":"b","v":"2"},,{"k":"a","v":"1"}],{"k":"c","v":"3"}])"), "2,3"},
    {"TrailingCommaThenMoreText",
     J(R"([{"k":"a","v":"1"},],{"k":"z","v":"9"}])"), "1,9"},
    {"KeyForAnElementSkipsToAClosingBracket",
     J(R"(["x":"y",{"k":"a","v":"1"}],{"k":"b","v":"2"}])"), "2"},
    {"ColonAfterSkippedValuePassed",
     J(R"([{"a":"x":"y","k":"b","v":"1"},{"k":"c","v":"2"}])"), ""},
    {"ObjectClosedBySquareBracket", J(R"([{"k":"a","v":"1"]])"), "1"},
    {"SameFieldObjectClosedBySquareBracket",
     J(R"([{"k":"a","v":"1"]])", "k", "k"), ""},
    {"SkippedValueClosingTheArray",
     J(R"([{"k":1,"v":"1",]},{"k":"b","v":"2"}])"), ""},
    {"FaultAfterValueFieldUnnoticed",
     J(R"([{"k":"a","v":"3",1:"x"},{"k":"b","v":"2"}])"), "3,2"},
    {"FaultBeforeValueFieldEndsWalk",
     J(R"([{"k":"b","v":"2"},{"v":"3","k":"a",1:"x"}])"), "2"},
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

}  // namespace

std::vector<Case> zelvora::cases::JsonArraySortCases() {
  return std::vector<Case>(std::begin(kCases), std::end(kCases));
}
