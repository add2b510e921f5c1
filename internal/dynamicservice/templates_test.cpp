/*
 * Checks the built-in templates as a whole: their count, id order and property type totals. It
 * also checks that each passes manifest validation with one expected warning, and tests the
 * derived example inputs and aliases, the id lookup rules and the encoded manifest against a
 * golden file. Each test calls the public functions afresh, so the tests share no state.
 */
#include "internal/dynamicservice/templates.h"

#include <gtest/gtest.h>

#include "internal/dynamicservice/validate.h"
#include "internal/support/files.h"
#include "internal/testsupport/testdata_path.h"

namespace orvanta::dynamicservice {
namespace {

using orvanta::testing::testdataPath;

// Must equal the validator's warning text exactly, since the whole warnings list is compared.
constexpr const char* ownerWarning =
    "owner-managed upstream secrets should set pricing, quota, and owner cost acceptance before "
    "public publish";

TEST(BuiltInServiceTemplates, TwentyInIDOrder) {
  std::vector<ServiceTemplate> templates = BuiltInServiceTemplates();
  ASSERT_EQ(templates.size(), 20u);
  EXPECT_EQ(templates.front().id, "api_docs.to_service_manifest");
  EXPECT_EQ(templates.back().id, "youtube.to_text");
  for (std::size_t i = 1; i < templates.size(); ++i) {
    EXPECT_LT(templates[i - 1].id, templates[i].id);
  }
  // Totals over all input schemas. They equal the table's property types and change with any
  // property edit.
  int texts = 0, booleans = 0, integers = 0;
  for (const ServiceTemplate& t : templates) {
    for (const auto& [key, property] :
         t.manifest.operations[0].input_schema["properties"].items()) {
      const std::string type = property["type"];
      texts += type == "string";
      booleans += type == "boolean";
      integers += type == "integer";
    }
  }
  EXPECT_EQ(texts, 42);
  EXPECT_EQ(booleans, 4);
  EXPECT_EQ(integers, 3);
}

TEST(BuiltInServiceTemplates, EachValidatesWithOnlyTheOwnerManagedWarning) {
  for (const ServiceTemplate& t : BuiltInServiceTemplates()) {
    ValidationResult result = ValidateManifest(t.manifest);
    EXPECT_TRUE(result.status) << t.id << ": " << result.status.error().message();
    // Exactly one warning per template; any added warning fails the test.
    EXPECT_EQ(result.report.warnings, std::vector<std::string>{ownerWarning}) << t.id;
    ASSERT_EQ(result.report.operations.size(), 1u) << t.id;
    const OperationSummary& op = result.report.operations[0];
    // The tool id is the template id, a dot and the operation id, for example docx.to_pdf.convert.
    EXPECT_EQ(op.tool_id, t.id + "." + t.manifest.operations[0].id);
    EXPECT_EQ(op.method, "POST");
    EXPECT_EQ(op.action, "invoke");
    EXPECT_EQ(t.name, t.manifest.name);
    EXPECT_EQ(t.summary, t.manifest.description);
    EXPECT_EQ(t.tags.size(), 3u);
  }
}

TEST(BuiltInServiceTemplates, ExampleInputs) {
  // These cover both paths of exampleInput: a single required url key, and the first-property
  // fallback for templates with nothing required. video_url also shows that the optional integer
  // is left out.
  const std::pair<const char*, JSON> cases[] = {
      {"podcast.to_notes", JSON{{"audio_url", "https://example.com/input"}}},
      {"video.to_clips", JSON{{"video_url", "https://example.com/input"}}},
      {"article.summarize", JSON{{"url", "https://example.com/input"}}},
      {"api_docs.to_service_manifest", JSON{{"docs_url", "https://example.com/input"}}},
  };
  for (const auto& [id, input] : cases) {
    auto t = ServiceTemplateByID(id);
    ASSERT_TRUE(t) << id;
    const OperationSpec& op = t->manifest.operations[0];
    EXPECT_EQ(op.examples.at(0).input, input) << id;
    EXPECT_EQ(op.examples.at(0).title, "Run " + t->name);
  }
  auto article = ServiceTemplateByID("article.summarize");
  // article.summarize has no required property, so the schema must omit the required key
  // altogether.
  EXPECT_FALSE(article->manifest.operations[0].input_schema.contains("required"));
  auto youtube = ServiceTemplateByID("youtube.to_text");
  EXPECT_EQ(youtube->manifest.aliases,
            (std::vector<std::string>{"YouTube to Text", "youtube to_text", "youtube", "transcript",
                                      "video"}));
}

TEST(ServiceTemplateByID, TrimsButKeepsLetterCase) {
  EXPECT_TRUE(ServiceTemplateByID(" youtube.to_text "));
  EXPECT_FALSE(ServiceTemplateByID("YouTube.To_Text"));
  EXPECT_FALSE(ServiceTemplateByID(""));
}

// The golden comparison is byte for byte, so whitespace, key order and the absence of a final
// newline all matter.
TEST(ServiceTemplateManifestBytes, IndentedJSONMatchingTheGolden) {
  auto bytes = ServiceTemplateManifestBytes("docx.to_pdf");
  ASSERT_TRUE(bytes) << bytes.error().message();
  EXPECT_EQ(*bytes,
            *readWholeFile(testdataPath("internal/dynamicservice", "template_docx_to_pdf.json")));
  auto invoice = ServiceTemplateManifestBytes("invoice.parse");
  ASSERT_TRUE(invoice);
  // The newline right after the value shows credits is the last member of its object in the
  // indented output.
  EXPECT_NE(invoice->find("\"credits\": 1.5\n"), std::string::npos);
  auto unknown = ServiceTemplateManifestBytes("image.blur");
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(IsNotFound(unknown.error()));
  EXPECT_EQ(unknown.error().message(), "dynamic service not found");
}

// Changes one returned copy and checks that later calls return unchanged data.
TEST(BuiltInServiceTemplates, EachCallBuildsAfresh) {
  std::vector<ServiceTemplate> first = BuiltInServiceTemplates();
  first[0].manifest.operations.clear();
  first[0].id = "changed";
  EXPECT_EQ(BuiltInServiceTemplates()[0].manifest.operations.size(), 1u);
  EXPECT_EQ(BuiltInServiceTemplates()[0].id, "api_docs.to_service_manifest");
}

}  // namespace
}  // namespace orvanta::dynamicservice
