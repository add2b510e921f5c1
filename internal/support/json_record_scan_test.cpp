/*
 * Checks that the scan always gives the same answer as parseJSON followed by the strict reader.
 * Each test drives both paths on the same text: readList and scanned use the scan entry points,
 * while throughTheTree and viaTree build the reference answer from a parsed tree. readList also
 * runs scanMemberList alone, which shows whether the scan decided by itself, and checks that those
 * records match the combined reading. Fixed cases cover repeated and case-varied names, type
 * mismatches, number range, nesting depth and malformed text. Seeded random edits of valid texts
 * then test that agreement much more widely.
 */
#include "internal/support/json_record_scan.h"

#include <gtest/gtest.h>

#include <random>

namespace orvanta {
namespace {

// A record that reads itself from a tree.
struct selfRead {
  std::string word;
};
// Having its own readJSON and no jsonFields makes this record take the tree branch of readRecord,
// so the scan builds a small tree just for its value.
bool readJSON(const JSON& value, selfRead& record) {
  return ObjectReader(value).text("word", record.word).ok();
}
// Lets encodeJSON write records back, so readings can be compared as strings.
void writeJSON(JSONWriter& w, const selfRead& record) {
  w.beginObject().member("word", record.word).endObject();
}

struct leaf {
  std::string id;
  int rank = 0;
  static constexpr auto jsonFields() {
    // rank is an int, so a value above its range must be refused the same way by both paths.
    return std::tuple{field("id", &leaf::id), omitEmpty("rank", &leaf::rank)};
  }
};

// Every kind of member json_record.h knows.
struct item {
  std::string name;
  bool ready = false;
  std::int64_t count = 0;
  double price = 0;
  std::optional<double> limit;
  std::vector<std::string> tags;
  std::map<std::string, std::string> labels;
  std::optional<std::map<std::string, std::string>> files;
  JSON meta;
  std::optional<JSON> input;
  leaf first;
  std::optional<leaf> second;
  std::vector<leaf> leaves;
  std::map<std::string, leaf> byName;
  selfRead own;

  // Each field stands for one branch of readValue, so one record covers strings, numbers, lists,
  // maps, free-form values, nested records and a self-read record.
  static constexpr auto jsonFields() {
    return std::tuple{field("name", &item::name),       field("ready", &item::ready),
                      field("count", &item::count),     field("price", &item::price),
                      omitEmpty("limit", &item::limit), field("tags", &item::tags),
                      field("labels", &item::labels),   omitEmpty("files", &item::files),
                      omitEmpty("meta", &item::meta),   omitEmpty("input", &item::input),
                      field("first", &item::first),     omitEmpty("second", &item::second),
                      field("leaves", &item::leaves),   field("by_name", &item::byName),
                      field("own", &item::own)};
  }
};

// What the list reads to, each record written back as JSON; nothing when
// it is not recognised.
using Reading = std::optional<std::vector<std::string>>;

std::string encoded(const item& record) {
  // A failed encoding becomes a fixed marker, so two failures still compare equal.
  auto text = encodeJSON(record);
  return text ? *text : "(not encodable)";
}

// The reader's answer through the tree: parseJSON, then the strict reader.
Reading throughTheTree(std::string_view text) {
  auto parsed = parseJSON(text);
  if (!parsed) return std::nullopt;
  // Found as readMemberList's fallback finds it: the last non-null member whose name matches
  // "data" with letter case aside.
  JSON* list = recordscan::lastMatchingMember(*parsed, "data");
  std::vector<item> records;
  // No data list, or any element that does not read, makes the whole text unrecognised.
  if (list == nullptr || !readJSONList(*list, records)) return std::nullopt;
  std::vector<std::string> out;
  for (const item& record : records) out.push_back(encoded(record));
  return out;
}

struct ListOutcome {
  Reading reading;
  bool scanDecided = false;  // the scan answered without the tree
};

ListOutcome readList(std::string_view text) {
  std::vector<std::string> taken;
  std::vector<std::string> scanned;
  // Collects what the scan alone produced, to compare with the combined reading.
  auto keep = [&](item&& record) { scanned.push_back(encoded(record)); };
  ListOutcome outcome;
  // Returns true only when the scan answered without the tree.
  outcome.scanDecided = recordscan::scanMemberList<item>(text, "data", keep);
  bool ok = readMemberList<item>(
      text, "data", [&](item&& record) { taken.push_back(encoded(record)); },
      [&] { taken.clear(); });
  if (ok) outcome.reading = taken;
  if (outcome.scanDecided) {
    // When the scan decides, readMemberList must have answered through the scan too, so both lists
    // must match exactly.
    EXPECT_EQ(scanned, taken) << text;
  }
  return outcome;
}

// A reply whose first member holds the given number.
std::string everyKind(const std::string& number) {
  // The number goes into a top-level member that no record reads. The list also holds upper-case
  // names, escapes, keys repeated inside a string map and a free-form object, and an unknown,
  // deeply nested member. Repeats inside maps or free-form values do not stop the scan: the map
  // reader keeps the last value written, just as the tree does.
  return R"( {"meta":{"n":)" + number +
         R"(},"DATA":[{"NAME":"a\u00e9\ud800","ready":true,"count":-0,)"
         R"("price":12345678901234567890,"limit":2.5e-3,"tags":["x",null,"\ufffd\u2028"],)"
         R"("labels":{"b":"2","a":null,"b":"3"},"meta":{"z":1,"y":[true,{"q":null}],"z":2},)"
         R"("input":[1,"two",{"three":3}],"first":{"ID":"f","rank":-7},)"
         R"("second":{"id":"s"},"leaves":[{"id":"i"},null,{}],"by_name":{"k":{"id":"m"},"n":null},)"
         R"("own":{"word":"self"},"unknown":{"deep":[[[{"x":null}]]]}},null,{}],"other":[1,2]} )";
}

TEST(RecordScan, ReadsEveryKindOfMemberLikeTheTree) {
  // Numbers where no record looks still count: parseJSON refuses 1e400.
  EXPECT_FALSE(readList(everyKind("1e400e")).reading);
  EXPECT_FALSE(readList(everyKind("1e400")).reading);
  const std::string text = everyKind("1e300");
  ListOutcome outcome = readList(text);
  // Nothing in this text needs the tree, so the scan answers alone.
  EXPECT_TRUE(outcome.scanDecided);
  ASSERT_TRUE(outcome.reading);
  EXPECT_EQ(outcome.reading, throughTheTree(text));
  ASSERT_EQ(outcome.reading->size(), 3u);
  EXPECT_EQ(outcome.reading->at(0),
            "{\"name\":\"a\xc3\xa9\xef\xbf\xbd\",\"ready\":true,\"count\":0,"
            "\"price\":12345678901234567000,\"limit\":0.0025,"
            "\"tags\":[\"x\",\"\",\"\xef\xbf\xbd\\u2028\"],\"labels\":{\"a\":\"\",\"b\":\"3\"},"
            "\"meta\":{\"y\":[true,{\"q\":null}],\"z\":2},\"input\":[1,\"two\",{\"three\":3}],"
            "\"first\":{\"id\":\"f\",\"rank\":-7},\"second\":{\"id\":\"s\"},"
            "\"leaves\":[{\"id\":\"i\"},{\"id\":\"\"},{\"id\":\"\"}],"
            "\"by_name\":{\"k\":{\"id\":\"m\"},\"n\":{\"id\":\"\"}},\"own\":{\"word\":\"self\"}}");
  // The null and {} elements both read as an empty record.
  EXPECT_EQ(outcome.reading->at(1), encoded(item{}));
  EXPECT_EQ(outcome.reading->at(2), encoded(item{}));
}

TEST(RecordScan, AgreesWithTheTreeOnEveryCase) {
  // recognised says whether readMemberList succeeds; scanDecides says whether scanMemberList
  // answered without the tree. A repeated data member, a repeated field in one record, or names
  // that differ only in case make the scan defer. Values of the wrong type and invalid text are
  // refused by both paths. The lowest int64 is in range, while 9223372036854775808 is not. An
  // underflowing 1e-999 is only zero and is accepted.
  struct Case {
    const char* text;
    bool recognised;
    bool scanDecides;
  } cases[] = {
      {R"({"data":[]})", true, true},
      {R"({"data":[{"name":"a"}],"Data":null})", true, false},  // the list wins over null
      {R"({"data":null,"Data":[{"name":"b"}]})", true, false},
      {R"({"data":[{"name":1}],"DATA":[{"name":"c"}]})", true, false},  // only the last counts
      {R"({"data":[{"name":"a"}],"data":[{"name":"b"}]})", true, false},
      {R"({"data":[{"name":"a","name":"b"}]})", true, false},  // a name given twice
      {R"({"data":[{"name":1,"name":"b"}]})", true, false},    // the first one never counts
      {R"({"data":[{"name":"a","name":null}]})", true, false},
      {R"({"data":[{"name":"a","NAME":"b"}]})", true, false},
      {R"({"data":[{"first":{"id":"a"},"First":{"rank":2}}]})", true, false},  // merged
      {R"({"data":[{"meta":{"a":1},"META":{"b":2}}]})", true, false},
      {R"({"data":[{"labels":{"a":"x"},"labels":{"b":"y"}}]})", true, false},
      {R"({"d\u0061ta":[{"n\u0061me":"escaped"}]})", true, true},
      {R"({"data":[{"count":1.0}]})", false, false},
      {R"({"data":[{"count":9223372036854775808}]})", false, false},
      {R"({"data":[{"count":-9223372036854775808}]})", true, true},
      {R"({"data":[{"first":{"rank":2147483648}}]})", false, false},
      {R"({"data":[{"ready":"yes"}]})", false, false},
      {R"({"data":[{"tags":[1]}]})", false, false},
      {R"({"data":[{"meta":[]}]})", false, false},
      {R"({"data":[{"own":{"word":3}}]})", false, false},
      {R"({"data":[{"leaves":{}}]})", false, false},
      {R"({"data":[{"name":"a"}],"x":1e999})", false, false},
      {R"({"data":[{"name":"a"}],"x":-1E+400})", false, false},
      {R"({"data":[{"name":"a"}],"x":1e-999})", true, true},  // underflow is only zero
      {R"({"data":[{"name":"a"}]} x)", false, false},
      {R"({"data":[{"name":"a"}],})", false, false},
      {R"({"data":[{"name":"a"},]})", false, false},
      {R"({"data":[{"name":"a"}])", false, false},
      {R"({"data":{"name":"a"}})", false, false},
      {R"({"data":null})", false, false},
      {R"({"other":[]})", false, false},
      {R"([{"data":[]}])", false, false},
      {"", false, false},
      {"{\"data\":[{\"name\":\"tab\tinside\"}]}", false, false},
      {R"({"data":[nul]})", false, false},
      {R"({"data":[{"ready":tru}]})", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ListOutcome outcome = readList(c.text);
    EXPECT_EQ(outcome.reading.has_value(), c.recognised);
    // Every case must also give exactly the records the tree gives, not just the same success or
    // failure.
    EXPECT_EQ(outcome.reading, throughTheTree(c.text));
    EXPECT_EQ(outcome.scanDecided, c.scanDecides);
  }
}

TEST(RecordScan, NestingBeyondTheLimitIsRefusedEverywhere) {
  // Depths just around the nesting limit. They are reached both inside a free-form member, built
  // with tree(), and inside an unknown member, passed over with skip(), so both must refuse at the
  // same depth as parseJSON.
  for (std::size_t depth : {9997u, 9998u, 9999u, 10000u}) {
    SCOPED_TRACE(depth);
    // The list element's meta member holds `depth` more open containers.
    std::string deep(depth, '[');
    deep += std::string(depth, ']');
    for (const std::string& text :
         {R"({"data":[{"meta":{"x":)" + deep + "}}]}", R"({"data":[{"unknown":)" + deep + "}]}"}) {
      EXPECT_EQ(readList(text).reading, throughTheTree(text));
    }
  }
}

// A small random edit of a text: a stretch removed, a fragment of JSON
// inserted, or a stretch copied elsewhere (repeating members).
std::string mutated(std::string text, std::mt19937& random) {
  // Fragments that break tokens, start escapes or insert extra "name" and "data" keys, so repeats
  // and case variants also arise.
  static const std::string fragments[] = {"\"",
                                          ",",
                                          ":",
                                          "{",
                                          "}",
                                          "[",
                                          "]",
                                          "null",
                                          "1",
                                          "-",
                                          "e9",
                                          "\\",
                                          "\\u00",
                                          " ",
                                          "\"name\":",
                                          "\"data\":",
                                          "\"NAME\":\"z\",",
                                          "x"};
  // Each text gets one to three edits.
  for (int edits = 1 + static_cast<int>(random() % 3); edits > 0; --edits) {
    std::size_t at = random() % (text.size() + 1);
    switch (random() % 3) {
      case 0:
        // Removes one to four bytes. An edit at the very end removes nothing.
        if (at < text.size()) text.erase(at, 1 + random() % 4);
        break;
      case 1:
        text.insert(at, fragments[random() % std::size(fragments)]);
        break;
      default: {
        // Copies a stretch of up to 40 bytes to another place, which often repeats a member or a
        // whole object.
        std::size_t from = random() % text.size();
        std::size_t length = std::min<std::size_t>(text.size() - from, 1 + random() % 40);
        text.insert(at, text.substr(from, length));
      }
    }
  }
  return text;
}

// Small random edits of valid texts: whenever the scan answers, it answers
// what the tree answers, and the combined reading always does.
TEST(RecordScan, MutatedTextsReadAsTheTreeReadsThem) {
  // The second seed spells its list member "Data", so the case-insensitive match is tested from
  // the start.
  const std::string seeds[] = {
      R"({"data":[{"name":"a","ready":false,"count":12,"price":-0.5,"limit":null,)"
      R"("tags":["t","u"],"labels":{"k":"v"},"meta":{"m":[1,{"n":"o"}]},"input":"i",)"
      R"("first":{"id":"f","rank":3},"second":null,"leaves":[{"id":"l"}],)"
      R"("by_name":{"b":{"id":"c"}},"own":{"word":"w"}},{"NAME":"B","Count":7}],"meta":{}})",
      R"({"Data":[{"first":{"id":"x"},"tags":[],"labels":{},"leaves":[],"by_name":{}}]})",
  };
  // A fixed seed makes every failing text reproducible.
  std::mt19937 random(20260301);
  int decided = 0;
  for (int round = 0; round < 4000; ++round) {
    // Alternates between the two seeds.
    std::string text = mutated(seeds[round % 2], random);
    SCOPED_TRACE(text);
    ListOutcome outcome = readList(text);
    EXPECT_EQ(outcome.reading, throughTheTree(text));
    decided += outcome.scanDecided;
  }
  // Guards against mutations that always push the scan onto the tree, which would leave its own
  // answers untested.
  EXPECT_GT(decided, 100);  // the scan itself answers a good share of them
}

// The record member is found under recordRule. A later null does not hide an earlier record, a
// later upper-case name wins, a list is a mismatch, and trailing text makes the whole text
// invalid.
TEST(RecordScan, OneRecordInAMember) {
  struct Case {
    const char* text;
    std::optional<std::string> name;
  } cases[] = {
      {R"({"data":{"name":"one","first":{"id":"f"}}})", "one"},
      {R"({"Data":{"name":"a"},"data":null})", "a"},
      {R"({"data":{"name":"a"},"DATA":{"name":"b"}})", "b"},
      {R"({"data":{"name":2}})", std::nullopt},
      {R"({"data":null})", std::nullopt},
      {R"({"data":[]})", std::nullopt},
      {R"({"data":{}} ,)", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto record = readMemberRecord<item>(c.text, "data");
    EXPECT_EQ(record.has_value(), c.name.has_value());
    if (record && c.name) {
      EXPECT_EQ(record->name, *c.name);
    }
  }
}

// What readMember answers, written out: the reading and the value read
// (the record encoded, or the value's text parsed and encoded).
struct MemberOutcome {
  memberReading reading;
  std::string value;
  friend bool operator==(const MemberOutcome&, const MemberOutcome&) = default;
};

MemberOutcome scanned(std::string_view text, memberMatch match) {
  item record;
  // Reads the same member three ways. A string_view or JSON takes any value, so a record mismatch
  // must read for them.
  memberReading reading = readMember(text, "data", match, record);
  std::string_view raw;
  EXPECT_EQ(readMember(text, "data", match, raw),
            reading == memberReading::mismatch ? memberReading::read : reading);
  JSON any;
  EXPECT_EQ(readMember(text, "data", match, any),
            reading == memberReading::mismatch ? memberReading::read : reading);
  if (reading != memberReading::read) return {reading, ""};
  // The raw text is exactly the value that the tree holds.
  auto parsed = raw.empty() ? Result<JSON>(JSON()) : parseJSON(raw);
  // The bytes returned for the member must parse to exactly the value read as JSON.
  EXPECT_TRUE(parsed && *parsed == any) << raw;
  return {reading, encoded(record)};
}

// The same through the tree: parseJSON, the member found as the match
// says, then the strict reader.
MemberOutcome viaTree(std::string_view text, memberMatch match) {
  // Follows diagnose's order: invalid, then absent for a top-level null, then notObject.
  auto parsed = parseJSON(text);
  if (!parsed) return {memberReading::invalid, ""};
  if (parsed->is_null()) return {memberReading::absent, ""};
  if (!parsed->is_object()) return {memberReading::notObject, ""};
  const JSON* member = nullptr;
  if (match == memberMatch::recordRule) {
    member = recordscan::lastMatchingMember(*parsed, "data");
  } else if (auto found = parsed->find("data"); found != parsed->end()) {
    member = &*found;
  }
  if (member == nullptr) return {memberReading::absent, ""};
  item record;
  // A null member reads as an empty record rather than a mismatch.
  if (!member->is_null() && !readRecord(*member, record)) return {memberReading::mismatch, ""};
  return {memberReading::read, encoded(record)};
}

TEST(RecordScan, OneMemberReadAsTheTreeFindsIt) {
  struct Case {
    const char* text;
    memberReading byRecordRule;
    memberReading byExactName;
  } cases[] = {
      {R"({"data":{"name":"one"}})", memberReading::read, memberReading::read},
      {R"({"Data":{"name":"a"},"data":null})", memberReading::read, memberReading::read},
      {R"({"data":{"name":"a"},"Data":null})", memberReading::read, memberReading::read},
      {R"({"data":{"name":"a"},"data":null})", memberReading::absent, memberReading::read},
      {R"({"DATA":{"name":"a"}})", memberReading::read, memberReading::absent},
      {R"({"data":{"name":2},"DATA":{"name":"b"}})", memberReading::read, memberReading::mismatch},
      {R"({"data":{"name":"a","name":"b"}})", memberReading::read, memberReading::read},
      {R"({"data":{"name":2}})", memberReading::mismatch, memberReading::mismatch},
      {R"({"data":[]})", memberReading::mismatch, memberReading::mismatch},
      {R"({"d\u0061ta" : {"name":"escaped"} , "x":1})", memberReading::read, memberReading::read},
      {R"({"other":1})", memberReading::absent, memberReading::absent},
      {"null", memberReading::absent, memberReading::absent},
      {"[1]", memberReading::notObject, memberReading::notObject},
      {R"("data")", memberReading::notObject, memberReading::notObject},
      {R"({"data":{}} ,)", memberReading::invalid, memberReading::invalid},
      {R"({"data":{},"x":1e999})", memberReading::invalid, memberReading::invalid},
      {"nul", memberReading::invalid, memberReading::invalid},
      {"", memberReading::invalid, memberReading::invalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(scanned(c.text, memberMatch::recordRule).reading, c.byRecordRule);
    EXPECT_EQ(scanned(c.text, memberMatch::exactName).reading, c.byExactName);
    for (memberMatch match : {memberMatch::recordRule, memberMatch::exactName}) {
      // Beyond the expected readings, both rules must match the tree's answer in full, value
      // included.
      EXPECT_EQ(scanned(c.text, match), viaTree(c.text, match));
    }
  }
  std::string_view raw;
  // Spaces around the value are not part of it, but those inside are kept as written.
  ASSERT_EQ(readMember(R"({"data" :  [1, "two"]  ,"x":0})", "data", memberMatch::recordRule, raw),
            memberReading::read);
  EXPECT_EQ(raw, R"([1, "two"])");
}

TEST(RecordScan, MutatedTextsGiveTheMemberTheTreeGives) {
  // Holds data, Data and DATA members, some null and one repeated, so edits keep shifting which
  // one each rule picks.
  const std::string seed =
      R"({"id":"x","data":{"name":"a","count":3,"leaves":[{"id":"l"}],"meta":{"m":[1]},)"
      R"("files":{"f":"g","h":null}},)"
      R"("Data":null,"DATA":{"NAME":"b","first":{"id":"f"}},"data":{"ready":true},"n":[{}]})";
  // Fixed seed, so failures reproduce.
  std::mt19937 random(20261216);
  for (int round = 0; round < 3000; ++round) {
    std::string text = mutated(seed, random);
    SCOPED_TRACE(text);
    for (memberMatch match : {memberMatch::recordRule, memberMatch::exactName}) {
      EXPECT_EQ(scanned(text, match), viaTree(text, match));
    }
  }
}

TEST(RecordScan, TheRawTextOfAMemberIsItsBytesAsWritten) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string_view> data;
  };
  using std::nullopt;
  // Escaped keys are decoded before comparing, and only ASCII letters are folded. Scalars and
  // strings come back exactly as written, escapes included.
  const Case cases[] = {
      {"object", R"({"ok":true,"data": {"a" : [1, 2]} })", R"({"a" : [1, 2]})"},
      {"scalar kept as written", R"({"data":1.50E+2})", "1.50E+2"},
      {"string kept escaped", R"({"data":"a\u0041"})", R"("a\u0041")"},
      {"false counts", R"({"data":false})", "false"},
      {"null is absent", R"({"data":null})", nullopt},
      {"case-insensitive", R"({"DaTa":[]})", "[]"},
      {"last one wins", R"({"data":1,"Data":2,"other":3})", "2"},
      {"a repeated name counts last", R"({"data":1,"data":null})", nullopt},
      {"escaped key", R"({"d\u0061ta":"x"})", R"("x")"},
      {"escaped key with case", R"({"\u0044ATA":7})", "7"},
      {"nested members ignored", R"({"x":{"data":1}})", nullopt},
      {"no member", R"({"datum":1})", nullopt},
      {"longer name", R"({"data2":1})", nullopt},
      {"non-ASCII folding is not ASCII case", "{\"dat\xc3\xa0\":1}", nullopt},
      {"list", R"([{"data":1}])", nullopt},
      {"top-level null", "null", nullopt},
      {"top-level string", R"("data")", nullopt},
      {"invalid JSON", R"({"data":1,})", nullopt},
      {"trailing garbage", R"({"data":1} x)", nullopt},
  };
  for (const auto& c : cases) {
    std::string_view raw;
    const bool read =
        readMember(c.text, "data", memberMatch::recordRule, raw) == memberReading::read;
    // An answer other than read must pair with no expected text, and a read must give exactly the
    // expected bytes.
    EXPECT_EQ(read ? std::optional(raw) : nullopt, c.data) << c.name;
  }
}

}  // namespace
}  // namespace orvanta
