/*
 * Exercises manifest reading end to end: DecodeManifest on JSON and YAML text, ValidateManifest on
 * what it yields, ResolveManifestPath on directories and files, and LoadManifestFile, which
 * resolves a path, reads it and decodes it by the name found. The YAML cases pin exact error
 * texts, with line and column, and the order in which several faults are reported. RecordingHeap
 * records each reservation the loader asks for, so tests can check whether one is made and its
 * size.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "internal/dynamicservice/manifest_files.h"
#include "internal/dynamicservice/site.h"
#include "internal/dynamicservice/validate.h"
#include "internal/support/files.h"
#include "internal/testsupport/recording_heap.h"
#include "internal/testsupport/temp_dir.h"

namespace orvanta::dynamicservice {
namespace {

using orvanta::testing::RecordingHeap;
using orvanta::testing::TempDir;

// Returns an empty text on success, so a test expecting "" asserts that decoding worked.
std::string decodeError(std::string_view bytes, std::string_view name) {
  auto manifest = DecodeManifest(bytes, name);
  return manifest ? "" : manifest.error().message();
}

TEST(DecodeManifest, JSONMatchesNamesRegardlessOfCaseYAMLExactly) {
  // The JSON keys ID and Id both reach id, since JSON names match in any letter case.
  auto json = DecodeManifest(R"({"ID":"a","Operations":[{"Id":"op","input_schema":{"x":1}}]})",
                             "service.json");
  ASSERT_TRUE(json) << json.error().message();
  EXPECT_EQ(json->id, "a");
  ASSERT_EQ(json->operations.size(), 1u);
  EXPECT_EQ(json->operations[0].id, "op");

  // Under exact YAML matching, ID and Operations are unknown keys and are passed over, so id comes
  // from the lowercase key and operations stay empty.
  auto yaml = DecodeManifest("ID: a\nid: b\nOperations: [{}]\n", "service.yaml");
  ASSERT_TRUE(yaml) << yaml.error().message();
  EXPECT_EQ(yaml->id, "b");
  EXPECT_TRUE(yaml->operations.empty());
}

TEST(DecodeManifest, YAMLScalarsTakeTheMembersTypes) {
  // Each scalar is read as its member needs. A text member keeps the words as written (12, yes,
  // 1.50, on), a boolean member accepts true and False, and an integer accepts 0x10 as 16.
  // Free-form JSON values such as version, default, input_schema and metadata turn plain numbers
  // into numbers but keep yes, on and off as texts.
  auto m = DecodeManifest(R"(id: 12
name: yes
description: 1.50
version: 1.50
visibility: on
env:
  A: {required: true, default: off, secret: False}
operations:
  - id: op
    execution: {timeout_ms: 0x10}
    input_schema: {flag: yes, count: 3, "quoted": "true"}
pricing: {credits: 2}
policy: {daily_invocation_cap: -1}
metadata: {on: off}
)",
                          "service.yml");
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_EQ(m->id, "12");
  EXPECT_EQ(m->name, "yes");
  EXPECT_EQ(m->description, "1.50");
  EXPECT_EQ(*m->version, JSON(1.5));
  EXPECT_EQ(m->visibility, "on");
  EXPECT_TRUE(m->env["A"].required);
  EXPECT_EQ(*m->env["A"].default_, JSON("off"));
  EXPECT_EQ(m->operations[0].execution.timeout_ms, 16);
  EXPECT_EQ(m->operations[0].input_schema,
            JSON({{"flag", "yes"}, {"count", 3}, {"quoted", "true"}}));
  EXPECT_EQ(m->pricing.credits, 2.0);
  EXPECT_EQ(m->policy.daily_invocation_cap, -1);
  EXPECT_EQ(m->metadata, JSON({{"on", "off"}}));
}

TEST(DecodeManifest, WrongTypesFailTheWholeFile) {
  // A boolean member refuses yes and a quoted true. An integer member refuses 1.0 and
  // 9223372036854775808, one past the largest signed 64-bit value. A number member refuses a
  // quoted 2.
  const std::pair<const char*, const char*> yaml[] = {
      {"id: [a]\n", "decode YAML manifest: yaml: line 1: cannot read !!seq as a text"},
      {"operations: {a: 1}\n", "decode YAML manifest: yaml: line 1: cannot read !!map as a list"},
      {"env: {A: {required: yes}}\n",
       "decode YAML manifest: yaml: line 1: cannot read !!str `yes` as a boolean"},
      {"env: {A: {required: \"true\"}}\n",
       "decode YAML manifest: yaml: line 1: cannot read !!str `true` as a boolean"},
      {"operations:\n  - execution:\n      timeout_ms: 1.0\n",
       "decode YAML manifest: yaml: line 3: cannot read !!float `1.0` as a 64-bit integer"},
      {"policy: {monthly_invocation_cap: 9223372036854775808}\n",
       "decode YAML manifest: yaml: line 1: cannot read !!int `9223372036854775808` as a 64-bit "
       "integer"},
      {"pricing: {credits: '2'}\n",
       "decode YAML manifest: yaml: line 1: cannot read !!str `2` as a number"},
      {"metadata: [1]\n", "decode YAML manifest: yaml: line 1: cannot read !!seq as a mapping"},
      {"just text\n",
       "decode YAML manifest: yaml: line 1: cannot read !!str `just text` as a mapping"},
      {"id: a\nid: b\n",
       "decode YAML manifest: yaml: line 2: mapping key \"id\" already defined at line 1"},
      {"x: &s [*s]\n",
       "decode YAML manifest: yaml: line 1: alias *s refers to a node that contains it"},
      // The order of findings: a fault of the text anywhere comes before a
      // member of the wrong type; members are read in the record's order,
      // aliases where they are used.
      {"id: [a]\nname: \"b\n",
       "decode YAML manifest: yaml: line 2, column 8: double-quoted scalar without closing quote"},
      {"id: [a]\nx: {k: 1, k: 2}\n",
       "decode YAML manifest: yaml: line 2: mapping key \"k\" already defined at line 2"},
      {"operations: 5\nname: [b]\nid: {}\n",
       "decode YAML manifest: yaml: line 3: cannot read !!map as a text"},
      {"operations:\n  - tags: [[b]]\n    id: [x]\n  - id: {}\n",
       "decode YAML manifest: yaml: line 3: cannot read !!seq as a text"},
      {"anchors: [&p {read_only: 1}]\noperations: [{id: a}, {policy: *p}]\n",
       "decode YAML manifest: yaml: line 1: cannot read !!int `1` as a boolean"},
  };
  for (const auto& [bytes, message] : yaml) EXPECT_EQ(decodeError(bytes, "service.yaml"), message);
  // Every JSON type fault gives the same message with no position. A top-level array fails too,
  // and a number fails as a secret's default because that member is a text.
  const char* const json[] = {
      R"({"id":5})",
      R"({"operations":[{"execution":{"timeout_ms":1.5}}]})",
      R"({"env":{"A":{"required":"yes"}}})",
      R"({"secrets":{"A":{"default":5}}})",
      R"({"operations":{"a":1}})",
      R"([])",
  };
  for (const char* bytes : json) {
    EXPECT_EQ(decodeError(bytes, "service.json"),
              "decode JSON manifest: json: a member does not have the expected type")
        << bytes;
  }
}

TEST(DecodeManifest, EmptyFilesAndNulls) {
  // An empty YAML file decodes to a default manifest, which validation then refuses exactly as it
  // refuses Manifest{}.
  auto yaml = DecodeManifest("", "service.yaml");
  ASSERT_TRUE(yaml);
  EXPECT_EQ(ValidateManifest(*yaml).status.error().message(),
            ValidateManifest(Manifest{}).status.error().message());
  EXPECT_TRUE(DecodeManifest("~\n", "service.yaml"));
  EXPECT_TRUE(DecodeManifest("null", "service.json"));
  // Empty or cut-off JSON text fails, and the upper-case .JSON suffix still selects the JSON
  // reader.
  EXPECT_EQ(decodeError("", "service.json"), "decode JSON manifest: unexpected end of JSON input");
  EXPECT_EQ(decodeError("{\"id\":\"a\"", "x.JSON"),
            "decode JSON manifest: unexpected end of JSON input");
}

TEST(DecodeManifest, NanCreditsDecodeAndAreRefused) {
  // .nan is a valid YAML float, so credits is present and holds NaN. The secret with no scope
  // makes the service owner-managed, and NaN does not pass as positive credits.
  auto m = DecodeManifest("visibility: public\nsecrets: {K: {}}\npricing: {credits: .nan}\n",
                          "service.yaml");
  ASSERT_TRUE(m) << m.error().message();
  ASSERT_TRUE(m->pricing.credits);
  EXPECT_TRUE(std::isnan(*m->pricing.credits));
  EXPECT_NE(ValidateManifest(*m).status.error().message().find(
                "public owner-managed services must set positive pricing.credits"),
            std::string::npos);
}

TEST(DecodeManifest, DeepAndAliasedFreeFormValues) {
  // 9000 nested lists stay below the depth limit. With 10000 plus the enclosing maps the nesting
  // passes it, and decoding fails with the limit in the message.
  std::string deep = "metadata: {x: " + std::string(9000, '[') + std::string(9000, ']') + "}\n";
  auto m = DecodeManifest(deep, "service.yaml");
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_TRUE(encodeManifest(*m));  // written back without recursion

  std::string tooDeep =
      "metadata: {x: " + std::string(10000, '[') + std::string(10000, ']') + "}\n";
  EXPECT_EQ(decodeError(tooDeep, "service.yaml"),
            "decode YAML manifest: yaml: line 1: nesting is deeper than 10000 levels");

  // Both operations name the same anchor, and each receives the anchored map as its input schema.
  auto shared = DecodeManifest(
      "schemas: &s {type: object}\noperations:\n  - {id: a, input_schema: *s}\n"
      "  - {id: b, input_schema: *s}\n",
      "service.yaml");
  ASSERT_TRUE(shared) << shared.error().message();
  EXPECT_EQ(shared->operations[1].input_schema, JSON({{"type", "object"}}));
}

// Text on which the YAML parser would spin or stall never reaches it: bytes
// that are not UTF-8 (an invalid byte in a directive line spins for ever),
// and directive lines of more than 4096 bytes in all (their cost grows with
// the square of their length).
TEST(DecodeManifest, TextThatWouldStallTheParserFailsAtOnceInBothReaders) {
  const std::string x(5000, 'x');
  std::string shortLines;
  for (int i = 0; i < 50; ++i) shortLines += "%" + std::string(99, 'y') + "\n";
  const std::pair<std::string, std::string> cases[] = {
      {"%\xf9", "yaml: line 1, column 2: invalid UTF-8 byte 0xf9"},
      {"%YAML\xeb\n---\na: 1\n", "yaml: line 1, column 6: invalid UTF-8 byte 0xeb"},
      {"id: a\nname: b\n%\x9b\n", "yaml: line 3, column 2: invalid UTF-8 byte 0x9b"},
      {"name: caf\xc3\n", "yaml: line 1, column 10: invalid UTF-8 byte 0xc3"},
      {"\xef\xbb\xbf"
       "a: \xed\xa0\x80\n",
       "yaml: line 1, column 7: invalid UTF-8 byte 0xed"},
      {"%" + x, "yaml: line 1, column 1: the directive lines hold more than 4096 bytes"},
      {"id: a\n%YAML 1.2" + x + "\n",
       "yaml: line 2, column 1: the directive lines hold more than 4096 bytes"},
      {shortLines + "---\nid: a\n",
       "yaml: line 41, column 1: the directive lines hold more than 4096 bytes"},
      {"\xef\xbb\xbf%" + x,
       "yaml: line 1, column 4: the directive lines hold more than 4096 bytes"},
      {"id: a\r%" + x, "yaml: line 2, column 1: the directive lines hold more than 4096 bytes"},
      {"%YAML 1.1\n---\na: 1\n...\xe2\x80\xa8%" + x + "\n---\nb: 1\n",
       "yaml: line 4, column 7: the directive lines hold more than 4096 bytes"},
  };
  // The site manifest reader keeps the same guards and reports the same text under its own prefix.
  for (const auto& [bytes, message] : cases) {
    EXPECT_EQ(decodeError(bytes, "service.yaml"), "decode YAML manifest: " + message);
    auto site = DecodeSiteManifest(bytes, "kelbrin.yaml");
    EXPECT_EQ(site ? "" : site.error().message(), "decode YAML site manifest: " + message);
  }
  TempDir dir;
  // The third case, read from disk through the loader, gives the guard's message unchanged.
  ASSERT_TRUE(writeFileAtomic(dir / "service.yaml", cases[2].first, 0644));
  RecordingHeap heap;
  auto loaded = LoadManifestFile(dir.path(), heap);
  EXPECT_EQ(loaded ? "" : loaded.error().message(), "decode YAML manifest: " + cases[2].second);
  // Valid UTF-8 after a BOM, with directives and multibyte text, passes the guards.
  EXPECT_TRUE(
      DecodeManifest("\xef\xbb\xbf%YAML 1.2\n%TAG !e! tag:example.com,2000:\n---\n"
                     "name: caf\xc3\xa9 \xf0\x9f\x98\x80\n",
                     "service.yaml"));
  EXPECT_TRUE(DecodeManifest(shortLines.substr(0, 4000) + "---\nid: a\n", "service.yaml"));
}

// References are gathered from maps whose keys are all texts; a nested map
// with a key that YAML reads as a number, boolean or null yields none. The
// keys of the typed map itself are texts whatever they are.
TEST(DecodeManifest, YAMLMapsWithKeysThatAreNotTextsHoldNoReferences) {
  // The finding sought; each case states whether the body_template reference to the undeclared
  // secret X is found.
  const std::string judged = "operations[0].execution.body_template references undeclared secret";
  // Numeric, boolean, null and hex keys hide a nested map's references, also inside a list and
  // beside a text key. Quoted, !!str-tagged and on keys count as texts, the body_template's own
  // keys always do, and a non-text map elsewhere does not hide a sibling reference.
  const std::pair<std::string, bool> cases[] = {
      {"{a: {1: '${secret.X}'}}", false},      {"{a: {true: '${secret.X}'}}", false},
      {"{a: {~: '${secret.X}'}}", false},      {"{a: {0x1f: '${secret.X}'}}", false},
      {"{a: [{2: '${secret.X}'}]}", false},    {"{a: {b: '${secret.X}', 1: c}}", false},
      {"{a: {'1': '${secret.X}'}}", true},     {"{a: {!!str 1: '${secret.X}'}}", true},
      {"{a: {on: '${secret.X}'}}", true},      {"{1: '${secret.X}'}", true},
      {"{a: {1: b}, c: '${secret.X}'}", true},
  };
  for (const auto& [body, found] : cases) {
    auto m = DecodeManifest(
        "operations:\n  - execution: {url: 'https://x', body_template: " + body + "}\n",
        "service.yaml");
    ASSERT_TRUE(m) << body << ": " << m.error().message();
    // The error is read without checking status, so the test relies on validation failing for
    // these manifests and judges only whether the secret finding is among the messages.
    const std::string message = ValidateManifest(*m).status.error().message();
    EXPECT_EQ(message.find(judged) != std::string::npos, found) << body << "\n" << message;
  }
}

TEST(ResolveManifestPath, FindsTheManifestInADirectory) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "both").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "json").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "none").c_str(), 0755), 0);
  ASSERT_TRUE(writeFileAtomic(dir / "both/service.json", "{}", 0644));
  ASSERT_TRUE(writeFileAtomic(dir / "both/service.yaml", "id: y\n", 0644));
  ASSERT_TRUE(writeFileAtomic(dir / "json/service.json", R"({"id":"j"})", 0644));
  // Blanks around the path are trimmed, and with both service.json and service.yaml present the
  // YAML file is chosen.
  EXPECT_EQ(*ResolveManifestPath(" " + dir / "both" + " "), dir / "both/service.yaml");
  // A trailing slash, or a path naming the file itself, resolves to the same JSON file.
  EXPECT_EQ(*ResolveManifestPath(dir / "json/"), dir / "json/service.json");
  EXPECT_EQ(*ResolveManifestPath(dir / "json/service.json"), dir / "json/service.json");
  EXPECT_EQ(ResolveManifestPath("  ").error().message(), "manifest path is required");
  EXPECT_EQ(
      ResolveManifestPath(dir / "none").error().message(),
      "directory " + dir / "none" + " does not contain service.yaml, service.yml, or service.json");
  EXPECT_EQ(ResolveManifestPath(dir / "missing").error().message(),
            "stat manifest path: stat " + dir / "missing" + ": No such file or directory");
}

TEST(LoadManifestFile, DecodesByTheNameFoundAndKeepsTheBytes) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "svc").c_str(), 0755), 0);
  const std::string bytes = "{\"id\": \"j\"}\n";
  ASSERT_TRUE(writeFileAtomic(dir / "svc/service.json", bytes, 0644));
  ASSERT_TRUE(writeFileAtomic(dir / "manifest.JSON", R"({"name":"n"})", 0644));
  ASSERT_TRUE(writeFileAtomic(dir / "service.txt", "name: t\n", 0644));

  RecordingHeap heap;
  // Given a directory, the loader decodes the file it resolves to and keeps the exact bytes it
  // read.
  auto loaded = LoadManifestFile(dir / "svc", heap);
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(loaded->path, dir / "svc/service.json");
  EXPECT_EQ(loaded->bytes, bytes);
  EXPECT_EQ(loaded->manifest.id, "j");
  ValidationResult validated = ValidateManifestFile(dir / "svc");
  EXPECT_EQ(validated.report.id, "j");  // read as JSON, by the name found in the folder
  // The report carries the file's SHA-256 as 64 lowercase hex digits.
  EXPECT_EQ(validated.report.manifest_sha256,
            "2024cea36126b2db2b05d6d9b64b348c4e72d1936a1b2840e6249da15fd256c6");
  EXPECT_EQ(ValidateManifestFile(dir / "nope").status.error().message(),
            "stat manifest path: stat " + dir / "nope" + ": No such file or directory");
  // The suffix picks the reader: .JSON in any letter case reads JSON, and any other name, here
  // .txt, reads YAML.
  EXPECT_EQ(LoadManifestFile(dir / "manifest.JSON", heap)->manifest.name, "n");
  EXPECT_EQ(LoadManifestFile(dir / "service.txt", heap)->manifest.name, "t");
  EXPECT_TRUE(heap.reserved.empty());  // small files leave the heap alone
}

// Past a megabyte the loader first asks the heap to make ready for the
// records; the manifest reads the same, in both forms.
TEST(LoadManifestFile, ALargeManifestReadsWhole) {
  TempDir dir;
  std::string yaml = "id: big\noperations:\n";
  std::string json = R"({"id":"big","operations":[)";
  constexpr int count = 6000;
  for (int i = 0; i < count; ++i) {
    const std::string id = "op-" + std::to_string(i);
    yaml += "  - {id: " + id + ", input_schema: {type: object, properties: {a: {type: string}}}}\n";
    json += std::string(i ? "," : "") + R"({"id":")" + id +
            R"(","input_schema":{"type":"object","properties":{"a":{"type":"string"}}}})";
  }
  json += "]}";
  for (const auto& [name, bytes] :
       {std::pair{"service.yaml", yaml}, std::pair{"service.json", json}}) {
    const std::size_t megabyte = std::size_t{1} << 20;
    // Pads the file to one byte past a megabyte when it is shorter; for example, 700000 bytes get
    // 348577 newlines. A file of a megabyte or more gets just one.
    const std::string padding(megabyte + 1 - std::min(bytes.size(), megabyte), '\n');
    ASSERT_TRUE(writeFileAtomic(dir / name, bytes + padding, 0644));
    RecordingHeap heap;
    auto loaded = LoadManifestFile(dir / name, heap);
    ASSERT_TRUE(loaded) << name << ": " << loaded.error().message();
    // The loader reserves exactly once, eight times the full file size, padding included.
    EXPECT_EQ(heap.reserved, std::vector<std::size_t>{8 * (bytes.size() + padding.size())});
    ASSERT_EQ(loaded->manifest.operations.size(), std::size_t{count}) << name;
    EXPECT_EQ(loaded->manifest.operations.back().id, "op-5999");
    EXPECT_EQ(loaded->manifest.operations[7].input_schema["properties"]["a"]["type"], "string");
  }
}

TEST(LoadManifestFile, AFifoIsRefusedWithoutWaiting) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "svc").c_str(), 0755), 0);
  // A FIFO stands where the manifest would be. Opening one for reading can block until a writer
  // appears, so the test expects an immediate refusal as not a regular file.
  ASSERT_EQ(::mkfifo((dir / "svc/service.yaml").c_str(), 0644), 0);
  RecordingHeap heap;
  auto loaded = LoadManifestFile(dir / "svc", heap);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message(),
            "read manifest: read " + dir / "svc/service.yaml" + ": not a regular file");
}

}  // namespace
}  // namespace orvanta::dynamicservice
