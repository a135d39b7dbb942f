// json_array_sort on hostile input: deep nesting, megabyte strings and
// blanks, every raw byte, broken UTF-8 and escapes, odd roots and truncated
// text. Each family is a table of named cases, each an input and its
// result; the families that cover a range of bytes or positions build their
// table by a rule stated next to it. A row where simdjson's kernels read the
// text differently gives the portable kernel's result beside the others'.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cases/cases.h"
#include "support/case.h"

using zelvora::cases::Family;
using zelvora::kit::Args;
using zelvora::kit::Case;
using zelvora::kit::J;
using zelvora::kit::kRejected;
using zelvora::kit::Result;

namespace {

const size_t kMiB = size_t{1} << 20;

// {"k":"KEY","v":"VALUE"}, the texts written as they are.
std::string Kv(const std::string& key, const std::string& value) {
  return R"({"k":")" + key + R"(","v":")" + value + R"("})";
}

std::string Repeat(const std::string& s, size_t times) {
  std::string out;
  out.reserve(s.size() * times);
  for (size_t i = 0; i < times; ++i) out += s;
  return out;
}

const int kDeep = 100000;

std::vector<Case> Nesting() {
  const std::string one = Kv("a", "1");
  const std::string arrays = Repeat("[", kDeep) + Repeat("]", kDeep);
  const std::string objects =
      Repeat(R"({"a":)", kDeep) + "1" + Repeat("}", kDeep);
  const std::string mixed =
      Repeat(R"([{"a":)", kDeep) + R"("]}[{")" + Repeat("}]", kDeep);
  return {
      {"DeepArrayElement", J("[" + arrays + "," + one + "]"), "1"},
      {"DeepObjectElement", J("[" + objects + "," + one + "]"), "1"},
      {"DeepObjectsBeforeFields",
       J(R"([{"x":)" + objects + R"(,"k":"a","v":"1"}])"), "1"},
      {"DeepMixedBetweenFields",
       J(R"([{"k":"a","x":)" + mixed + R"(,"v":"1"}])"), "1"},
      {"DeepMixedAfterFields",
       J(R"([{"k":"a","v":"1","x":)" + mixed + "}," + Kv("b", "2") + "]"),
       "1,2"},
      {"DeepSortFieldIsNotString",
       J(R"([{"k":)" + arrays + R"(,"v":"1"},)" + Kv("b", "2") + "]"), "2"},
      {"DeepValueFieldIsNotString",
       J(R"([{"k":"a","v":)" + objects + "}," + Kv("b", "2") + "]"), "2"},
      // Skipping counts brackets of either kind: "[" closed by "}" is fine.
      {"MismatchedBracketsSkipped",
       J(R"([{"x":)" + Repeat("[", kDeep) + Repeat("}", kDeep) +
         R"(,"k":"a","v":"1"}])"),
       "1"},
      // The text ends while skipping: what came before is kept.
      {"UnclosedDeepNestingEndsWalk",
       J("[" + one + R"(,{"x":)" + Repeat("[", kDeep) + "]"), "1"},
      {"UnclosedDeepNestingInFirstElement",
       J(R"([{"x":)" + Repeat("[", kDeep) + "]"), ""},
  };
}

std::vector<Case> LongStrings() {
  const std::string a(kMiB, 'a'), x(kMiB, 'x'), name(kMiB, 'n');
  std::vector<Case> cases = {
      {"MegabyteSortKey", J("[" + Kv(a, "1") + "," + Kv("b", "2") + "]"),
       "1,2"},
      {"MegabyteValue", J("[" + Kv("a", x) + "]"), x},
      {"MegabyteKeyAndValue", J("[" + Kv(a, x) + "," + Kv("", "0") + "]"),
       "0," + x},
      {"MegabyteFieldName",
       J(R"([{")" + name + R"(":"a","v":"1"}])", name, "v"), "1"},
      {"MegabyteFieldNameOneByteShort",
       J(R"([{")" + name + R"(":"a","v":"1"}])", name.substr(1), "v"), ""},
      {"MegabyteSkippedField",
       J(R"([{")" + name + R"(":")" + x + R"(","k":"a","v":"1"}])"), "1"},
      {"MegabyteOfEscapes", J("[" + Kv("a", Repeat("\\n", kMiB / 2)) + "]"),
       std::string(kMiB / 2, '\n')},
      {"MegabyteOfUnicodeEscapes",
       J("[" + Kv("a", Repeat("\\u00e9\\ud83d\\ude00", kMiB / 18)) + "]"),
       Repeat("\xc3\xa9\xf0\x9f\x98\x80", kMiB / 18)},
      {"SameFieldMegabyteValue", J(R"([{"k":")" + x + R"("}])", "k", "k"), x},
  };
  // Same names and many long values: each is decoded once, into a string
  // buffer sized for one decoding of every string in the text.
  std::string doc = "[", first10, all;
  for (char c = 'a'; c < 'q'; ++c) {
    const std::string value(kMiB / 16, c);
    const char* sep = c == 'a' ? "" : ",";
    doc += sep + std::string(R"({"k":")") + value + "\"}";
    all += sep + value;
    if (c < 'a' + 10) first10 += sep + value;
  }
  doc += "]";
  Args every = J(doc, "k", "k");
  every.n = -1;
  cases.push_back({"SameFieldManyLongValues", J(doc, "k", "k"), first10});
  cases.push_back({"SameFieldManyLongValuesAll", every, all});
  return cases;
}

std::vector<Case> Whitespace() {
  const std::string blanks = Repeat(" \t\n\r", kMiB / 4);
  std::string spread;  // blanks between every two tokens
  for (const char* token : {"[", "{", R"("k")", ":", R"("a")", ",", R"("v")",
                            ":", R"("1")", "}", "]"}) {
    spread += blanks + token;
  }
  return {
      {"MegabyteOfBlanksOnly", J(blanks), kRejected},
      {"MegabyteOfBlanksAround", J(blanks + "[" + Kv("a", "1") + "]" + blanks),
       "1"},
      {"MegabyteOfBlanksBetweenTokens", J(spread + blanks), "1"},
      {"MegabyteOfSpacesInValue",
       J("[" + Kv("a", std::string(kMiB, ' ')) + "]"), std::string(kMiB, ' ')},
      // Only space, tab, line feed and carriage return are JSON blanks.
      {"FormFeedIsNotBlank", J("\f[" + Kv("a", "1") + "]"), kRejected},
      {"VerticalTabIsNotBlank", J("\v[" + Kv("a", "1") + "]"), kRejected},
      {"NoBreakSpaceIsNotBlank", J("\xc2\xa0[" + Kv("a", "1") + "]"),
       kRejected},
  };
}

bool IsBlank(int b) { return b == ' ' || b == '\t' || b == '\n' || b == '\r'; }

// Every byte value b, alone, at four places:
// - as the read value: a byte below 0x20 or above 0x7F alone (never UTF-8)
//   is rejected, and so are the quote and the backslash, which leave a
//   string unclosed; any other byte is the value;
// - inside a string that no lookup reads: any other byte is never noticed,
//   and the same bytes are rejected, except for the quote and the backslash
//   under the portable kernel: they shift the strings that follow so that a
//   quote is glued to the bare word k, which that kernel passes, and the
//   element then holds neither field, so the result is empty;
// - before the array: a blank is skipped; "[" makes the array the first
//   element of an outer array, which runs out of brackets while being
//   skipped, so the walk ends with nothing collected; any other byte is a
//   first token that is not "[", and is rejected;
// - after the array: a blank or a stray "]" is ignored; any other byte is a
//   last token that is not "]", or opens an unclosed string, and is
//   rejected.
std::vector<Case> RawBytes() {
  std::vector<Case> cases;
  const std::string one = "[" + Kv("a", "1") + "]";
  for (int b = 0; b < 256; ++b) {
    const std::string s(1, static_cast<char>(b));
    const std::string n = std::to_string(b);
    const bool plain = b >= 0x20 && b < 0x80 && b != '"' && b != '\\';
    cases.push_back({"InReadValue" + n, J("[" + Kv("a", s) + "]"),
                     plain ? std::optional<std::string>(s) : kRejected});
    const bool shifts = b == '"' || b == '\\';
    cases.push_back({"InUnreadString" + n,
                     J(R"([{"x":")" + s + R"(","k":"a","v":"1"}])"),
                     plain ? std::optional<std::string>("1") : kRejected,
                     shifts ? std::optional<Result>("") : std::nullopt});
    cases.push_back({"BeforeArray" + n, J(s + one),
                     IsBlank(b) ? std::optional<std::string>("1")
                     : b == '[' ? std::optional<std::string>("")
                                : kRejected});
    cases.push_back(
        {"AfterArray" + n, J(one + s),
         IsBlank(b) || b == ']' ? std::optional<std::string>("1") : kRejected});
  }
  return cases;
}

// A text with strings of every UTF-8 length, read and unread.
const char kUtf8Doc[] =
    "[{\"k\":\"\xc3\xa9\",\"v\":\"\xe2\x82\xac\xf0\x9f\x98\x80\"},"
    "{\"\xc3\x9f\":\"\xc3\x9f\",\"k\":\"b\",\"v\":\"2\"}]";

// For each offset of a text without escapes, whether a byte put there lands
// inside a string: the quotes seen before it are odd in number.
std::vector<bool> InsideStrings(const std::string& doc) {
  std::vector<bool> inside(doc.size() + 1, false);
  for (size_t i = 0; i < doc.size(); ++i) {
    inside[i + 1] = inside[i] != (doc[i] == '"');
  }
  return inside;
}

// The "v" string of an element, in a text without escapes whose elements
// hold "k" before "v".
struct Value {
  size_t end;  // the offset just past its closing quote
  std::string key, text;
};

std::vector<Value> ValuesOf(const std::string& doc) {
  std::vector<Value> values;
  for (size_t at = doc.find(R"("v":")"); at != std::string::npos;
       at = doc.find(R"("v":")", at + 1)) {
    const size_t close = doc.find('"', at + 5);
    const size_t key = doc.rfind(R"("k":")", at) + 5;
    values.push_back({close + 1, doc.substr(key, doc.find('"', key) - key),
                      doc.substr(at + 5, close - at - 5)});
  }
  return values;
}

// The values in the order of their keys, joined: the result they make.
std::string Joined(std::vector<Value> values) {
  std::sort(values.begin(), values.end(),
            [](const Value& a, const Value& b) { return a.key < b.key; });
  std::string joined;
  for (const Value& v : values) joined += (joined.empty() ? "" : ",") + v.text;
  return joined;
}

// What the portable kernel gives for doc with 0xFF put at offset at, outside
// strings. It reads the byte as a word, a value that is not a string. As the
// first or last token of the text, that is rejected. Where a field's value
// starts, the word takes the value's place: an element whose "k" or "v" it
// is is skipped, another field's goes unnoticed. Anywhere else the walk ends
// where it meets the word, keeping the elements whose "v" string closes
// before it.
Result PortableWithWordAt(const std::string& doc, size_t at) {
  if (at == 0 || at == doc.size()) return kRejected;
  const std::vector<Value> values = ValuesOf(doc);
  std::vector<Value> kept;
  if (at >= 2 && doc.compare(at - 2, 2, "\":") == 0) {
    const size_t name = doc.rfind('"', at - 3) + 1;
    const std::string field = doc.substr(name, at - 2 - name);
    const bool read = field == "k" || field == "v";
    // The element that holds the field: the first whose "v" closes after it.
    const Value* holder = nullptr;
    for (const Value& v : values) {
      if (holder == nullptr && v.end > at) holder = &v;
    }
    for (const Value& v : values) {
      if (!read || &v != holder) kept.push_back(v);
    }
  } else {
    for (const Value& v : values) {
      if (v.end <= at) kept.push_back(v);
    }
  }
  return Joined(kept);
}

// Broken UTF-8 where a string can hold it, and 0xFF put at every offset of
// a UTF-8 text. A string holding bytes that are not UTF-8 is rejected up
// front, whether it is read or not, and so is such a byte anywhere under the
// vector kernels. The portable kernel passes it outside strings, as a word
// byte, with results that depend on where it lands (PortableWithWordAt).
std::vector<Case> InvalidUtf8() {
  const std::pair<const char*, const char*> broken[] = {
      {"LoneContinuation", "\x80"},
      {"LastContinuation", "\xbf"},
      {"CutTwoBytes", "\xc3"},
      {"CutThreeBytes", "\xe2\x82"},
      {"CutFourBytes", "\xf0\x9f\x98"},
      {"TwoByteOverlong", "\xc0\xaf"},
      {"TwoByteOverlongC1", "\xc1\xbf"},
      {"ThreeByteOverlong", "\xe0\x80\xaf"},
      {"FourByteOverlong", "\xf0\x80\x80\xaf"},
      {"EncodedHighSurrogate", "\xed\xa0\x80"},
      {"EncodedLowSurrogate", "\xed\xbf\xbf"},
      {"AboveU10FFFF", "\xf4\x90\x80\x80"},
      {"ByteF5", "\xf5\x80\x80\x80"},
      {"ByteFE", "\xfe"},
      {"ByteFF", "\xff"},
      {"LeadThenAscii",
       "\xc3"
       "a"},
  };
  std::vector<Case> cases;
  for (const auto& [name, bytes] : broken) {
    const std::string b = bytes;
    cases.push_back({std::string("ReadValue") + name,
                     J("[" + Kv("a", "x" + b + "y") + "]"), kRejected});
    cases.push_back(
        {std::string("SortKey") + name, J("[" + Kv(b, "1") + "]"), kRejected});
    cases.push_back({std::string("UnreadString") + name,
                     J(R"([{"x":")" + b + R"(","k":"a","v":"1"}])"),
                     kRejected});
    cases.push_back({std::string("FieldName") + name,
                     J(R"([{")" + b + R"(":"a","k":"a","v":"1"}])"),
                     kRejected});
  }
  const std::pair<const char*, const char*> edges[] = {
      {"U007F", "\x7f"},
      {"U0080", "\xc2\x80"},
      {"U07FF", "\xdf\xbf"},
      {"U0800", "\xe0\xa0\x80"},
      {"UD7FF", "\xed\x9f\xbf"},
      {"UE000", "\xee\x80\x80"},
      {"UFFFF", "\xef\xbf\xbf"},
      {"U10000", "\xf0\x90\x80\x80"},
      {"U10FFFF", "\xf4\x8f\xbf\xbf"},
  };
  for (const auto& [name, bytes] : edges) {
    cases.push_back({std::string("Valid") + name, J("[" + Kv("a", bytes) + "]"),
                     std::string(bytes)});
  }
  const std::string doc = kUtf8Doc;
  const std::vector<bool> inside = InsideStrings(doc);
  cases.push_back({"UntouchedText", J(doc), "2,\xe2\x82\xac\xf0\x9f\x98\x80"});
  for (size_t i = 0; i <= doc.size(); ++i) {
    std::string text = doc;
    text.insert(i, "\xff");
    cases.push_back(
        {"FFAt" + std::to_string(i), J(text), kRejected,
         inside[i] ? std::nullopt : std::optional(PortableWithWordAt(doc, i))});
  }
  return cases;
}

// Unpaired surrogates fail the read of their string, which skips the
// element; in a string that no lookup reads they are never noticed. Pairs
// decode to four UTF-8 bytes.
std::vector<Case> Surrogates() {
  const char* unpaired[] = {
      R"(\ud800)",       R"(\udbff)",       R"(\udc00)",
      R"(\udfff)",       R"(\ud800x)",      R"(\ud800\n)",
      R"(\ud800\ud800)", R"(\ud800\u0041)", R"(\udc00\ud800)",
      R"(\ud800\ue000)", R"(\ud800\u)",     R"(\ud800\udc0)",
      R"(x\udfffy)",     R"(\uDBFF\uDBFF)",
  };
  std::vector<Case> cases;
  for (const char* s : unpaired) {
    cases.push_back({std::string("InValue ") + s,
                     J("[" + Kv("a", "1") + "," + Kv("b", s) + "]"), "1"});
    cases.push_back({std::string("InSortKey ") + s,
                     J("[" + Kv(s, "0") + "," + Kv("a", "1") + "]"), "1"});
    cases.push_back(
        {std::string("Unread ") + s,
         J(R"([{"x":")" + std::string(s) + R"(","k":"a","v":"1"}])"), "1"});
  }
  const std::pair<const char*, const char*> pairs[] = {
      {R"(\ud800\udc00)", "\xf0\x90\x80\x80"},
      {R"(\udbff\udfff)", "\xf4\x8f\xbf\xbf"},
      {R"(\uD83D\uDE00)", "\xf0\x9f\x98\x80"},
      {R"(\ud7ff\ue000)", "\xed\x9f\xbf\xee\x80\x80"},
  };
  for (const auto& [escaped, bytes] : pairs) {
    cases.push_back({std::string("Pair ") + escaped,
                     J("[" + Kv("a", escaped) + "]"), std::string(bytes)});
  }
  return cases;
}

// \u0000 decodes to a 0 byte, which sorts like any other byte and stays in
// the result. Keys match by their raw text, so a name holding a raw 0 byte
// never matches.
std::vector<Case> Nul() {
  const std::string nul(1, '\0');
  return {
      {"NulValue", J("[" + Kv("a", R"(\u0000)") + "]"), nul},
      {"NulsAroundValue", J("[" + Kv("a", R"(\u0000x\u0000)") + "]"),
       nul + "x" + nul},
      {"NulSortKeys",
       J("[" + Kv(R"(a\u0000)", "a0") + "," + Kv("a", "a") + "," +
         Kv(R"(\u0000\u0000)", "00") + "," + Kv("", "e") + "," +
         Kv(R"(\u0000)", "0") + "]"),
       "e,0,00,a,a0"},
      {"NulKeyByRawName", J(R"([{"\u0000":"a","v":"1"}])", "\\u0000", "v"),
       "1"},
      {"RawNulNameMatchesNothing", J(R"([{"\u0000":"a","v":"1"}])", nul, "v"),
       ""},
      {"NulSameField", J(R"([{"k":"\u0000"}])", "k", "k"), nul},
  };
}

std::vector<Case> Roots() {
  return {
      {"ObjectHoldingArray", J(R"({"a":[)" + Kv("a", "1") + "]}"), kRejected},
      {"StringOfArray", J(R"("[{\"k\":\"a\",\"v\":\"1\"}]")"), kRejected},
      {"NegativeNumber", J("-1"), kRejected},
      {"HugeNumber", J("1e400"), kRejected},
      {"False", J("false"), kRejected},
      {"CutLiteral", J("nul"), kRejected},
      {"BareWord", J("array"), kRejected},
      {"CloseBracket", J("]"), kRejected},
      {"CloseThenOpen", J("]["), kRejected},
      {"OpenBracket", J("["), kRejected},
      {"OpenBrace", J("{"), kRejected},
      {"Colon", J(":"), kRejected},
      {"CommaThenArray", J(",[]"), kRejected},
      {"ObjectThenArray", J(R"({}[)" + Kv("a", "1") + "]"), kRejected},
      {"NumberThenArray", J("1[" + Kv("a", "1") + "]"), kRejected},
      {"EmptyArrays", J("[[],[[]],{}]"), ""},
      {"ArrayOfEmptyObject", J("[{}]"), ""},
  };
}

// A small text, and every prefix of it. A prefix is accepted exactly when
// its last byte that is not blank is a "]" outside strings (the only tokens
// a text may end with); the walk then ends where the text does, and the
// result holds the values of the elements whose "v" string is complete in
// the prefix.
std::vector<Case> Cuts() {
  const std::string doc =
      R"([{"k":"b","v":"2","x":[1,[2]]},{"y":["]"],"k":"a","v":"1"},)"
      R"( {"k":"c","v":"3","z":[]} ])";
  const std::vector<bool> inside = InsideStrings(doc);
  const std::vector<Value> values = ValuesOf(doc);
  std::vector<Case> cases;
  for (size_t len = 0; len <= doc.size(); ++len) {
    const std::string text = doc.substr(0, len);
    const size_t last = text.find_last_not_of(" \t\n\r");
    Result want = kRejected;
    if (last != std::string::npos && text[last] == ']' && !inside[last + 1]) {
      std::vector<Value> done;
      for (const Value& v : values) {
        if (v.end <= len) done.push_back(v);
      }
      want = Joined(done);
    }
    cases.push_back({"Prefix" + std::to_string(len), J(text), want});
  }
  return cases;
}

}  // namespace

std::vector<Family> zelvora::cases::HostileFamilies() {
  return {
      {"Nesting", Nesting},
      {"LongStrings", LongStrings},
      {"Whitespace", Whitespace},
      {"RawBytes", RawBytes},
      {"InvalidUtf8", InvalidUtf8},
      {"Surrogates", Surrogates},
      {"Nul", Nul},
      {"Roots", Roots},
      {"Cuts", Cuts},
  };
}
