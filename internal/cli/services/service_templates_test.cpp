// The template words of the services group.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "internal/cli/services/services.h"
#include "internal/dynamicservice/templates.h"
#include "internal/support/files.h"
#include "internal/support/json.h"
#include "internal/testsupport/cli_runner.h"
#include "internal/testsupport/command_fixture.h"

namespace orvanta::cli {
namespace {

using testing::FakeReply;

// Returns only the permission and special bits, so the result can be compared with values such as
// 0644.
mode_t modeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Returns "" after recording a failure, so a missing template fails the test instead of crashing
// it.
std::string manifestOf(const std::string& id) {
  auto bytes = dynamicservice::ServiceTemplateManifestBytes(id);
  EXPECT_TRUE(bytes) << id;
  return bytes ? *bytes : "";
}

class ServiceTemplatesTest : public testing::CommandTest {
 protected:
  // Puts "templates" in front of the words and goes through the services group, so dispatch is
  // tested along with the handlers.
  Status run(const Words& words) {
    Words all = {"templates"};
    all.insert(all.end(), words.begin(), words.end());
    return services(ctx, all);
  }
  // Checks both that the command fails and the exact error text.
  void expectError(const Words& words, const std::string& message) {
    Status status = run(words);
    ASSERT_FALSE(status) << ::testing::PrintToString(words);
    EXPECT_EQ(status.error().message(), message);
  }
};

// No words runs "list" in its text form.
TEST_F(ServiceTemplatesTest, NoWordsListTheTemplatesAsText) {
  ASSERT_TRUE(run({}));
  const std::string& text = out();
  EXPECT_TRUE(text.starts_with(
      "ID                               CATEGORY                     NAME\n"
      "api_docs.to_service_manifest     discovery-tool-protocol      API Docs to Service Manifest\n"
      "  Convert API docs or OpenAPI specs into a Kelbrin dynamic service manifest draft.\n"
      "article.summarize                web-knowledge-services       Article Summarizer\n"))
      << text;
  EXPECT_TRUE(text.ends_with(
      "youtube.to_text                  web-knowledge-services       YouTube to Text\n"
      "  Turn a YouTube URL into transcript text, chapter notes, and a concise summary.\n"))
      << text;
  // 41 lines are one header plus two lines for each of the 20 templates, so every template has a
  // summary line.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 41);
}

TEST_F(ServiceTemplatesTest, ListAndShowAsJSON) {
  // The singular "template" also reaches the group, as the output shows.
  ASSERT_TRUE(services(ctx, Words{"template", "list", "--json"}));
  const std::string listed = out();
  EXPECT_TRUE(listed.starts_with(
      R"({"data":[{"id":"api_docs.to_service_manifest","name":"API Docs to Service Manifest",)"))
      << listed.substr(0, 120);
  EXPECT_TRUE(listed.ends_with("],\"success\":true}\n"));
  auto parsed = parseJSON(listed);
  ASSERT_TRUE(parsed);
  // The JSON list holds 20 templates, the same count the text list implies.
  EXPECT_EQ((*parsed)["data"].size(), 20u);

  // A separate TestContext keeps the show output apart from the list output captured above.
  testing::TestContext show;
  ASSERT_TRUE(services(show.ctx, Words{"templates", "show", " youtube.to_text ", "--json"}));
  EXPECT_TRUE(
      show.out().starts_with(R"({"data":{"id":"youtube.to_text","name":"YouTube to Text",)"));
  EXPECT_TRUE(show.out().ends_with("}},\"success\":true}\n"));
}

TEST_F(ServiceTemplatesTest, ShowValidatesTheTemplate) {
  ASSERT_TRUE(run({"show", "youtube.to_text"}));
  EXPECT_EQ(out(),
            "Service manifest valid\n"
            "  id: youtube.to_text\n"
            "  name: YouTube to Text\n"
            "  category: web-knowledge-services\n"
            "  visibility: private\n"
            "  default operation: transcribe\n"
            "Operations:\n"
            "  youtube.to_text.transcribe       invoke   POST ${SERVICE_BASE_URL}/youtube/to-text\n"
            "Warnings:\n"
            "  owner-managed upstream secrets should set pricing, quota, and owner cost acceptance "
            "before public publish\n");
}

// The group names the unknown first word, and template ids match only with exact case.
TEST_F(ServiceTemplatesTest, UnknownWordsAndTemplates) {
  expectError({"--json"}, "unknown services templates command \"--json\"");
  expectError({"remove"}, "unknown services templates command \"remove\"");
  expectError({"show", "YouTube.To_Text"}, "unknown service template \"YouTube.To_Text\"");
  // With only flags after "show", the id is empty.
  expectError({"show", "--json"}, "unknown service template \"\"");
  expectError({"write", "image.blur"}, "unknown service template \"image.blur\"");
  expectError({"upload", "image.blur"}, "unknown service template \"image.blur\"");
  // --out takes no part in finding the id, so a value written first is the id.
  expectError({"write", "--out", "./x", "pdf.to_docx"}, "unknown service template \"./x\"");
  EXPECT_EQ(platform.requestCount(), 0u);
  EXPECT_EQ(out(), "");
}

// Writing to a folder that does not exist creates the parents with mode 0755 and the file with
// mode 0644.
TEST_F(ServiceTemplatesTest, WriteCreatesTheFileWithItsModes) {
  const std::string folder = dir / "new/pdf-to-docx-service";
  const std::string file = folder + "/service.json";
  ASSERT_TRUE(run({"write", "pdf.to_docx", "--out", folder}));
  EXPECT_EQ(out(), "Service template written\n  template: pdf.to_docx\n  path: " + file +
                       "\n  upload: orvanta services upload '" + file + "'\n");
  EXPECT_EQ(*readWholeFile(file), manifestOf("pdf.to_docx") + "\n");
  EXPECT_EQ(modeOf(file), 0644u);
  EXPECT_EQ(modeOf(folder), 0755u);
  EXPECT_EQ(modeOf(dir / "new"), 0755u);

  // The file is replaced by an "edited" one with mode 0600. Without --force the write is refused
  // and the content kept. With --force the manifest and the 0644 mode come back.
  ASSERT_TRUE(writeFileAtomic(file, "edited", 0600));
  expectError({"write", "pdf.to_docx", "--out", folder},
              file + " already exists; pass --force to overwrite");
  EXPECT_EQ(*readWholeFile(file), "edited");
  ASSERT_TRUE(run({"write", "pdf.to_docx", "--out", folder, "--force", "--json"}));
  EXPECT_EQ(*readWholeFile(file), manifestOf("pdf.to_docx") + "\n");
  EXPECT_EQ(modeOf(file), 0644u);
  EXPECT_TRUE(out().ends_with(R"({"data":{"path":")" + file +
                              R"(","template_id":"pdf.to_docx"},"success":true})"
                              "\n"));
}

// Covers an existing folder, which receives "service.json", and a named file whose apostrophe is
// escaped in the upload hint.
TEST_F(ServiceTemplatesTest, WriteIntoAnExistingFolderOrANamedFile) {
  ASSERT_TRUE(run({"write", "csv.cleaner", "--out", dir.path()}));
  EXPECT_EQ(*readWholeFile(dir / "service.json"), manifestOf("csv.cleaner") + "\n");
  ASSERT_TRUE(run({"write", "csv.cleaner", "--out", dir / "it's.json"}));
  EXPECT_EQ(*readWholeFile(dir / "it's.json"), manifestOf("csv.cleaner") + "\n");
  EXPECT_TRUE(
      out().ends_with("  upload: orvanta services upload '" + dir.path() + "/it'\"'\"'s.json'\n"))
      << out();
}

// --out naming a symbolic link, with --force.
TEST_F(ServiceTemplatesTest, WriteThroughALinkReplacesItsTargetAndKeepsTheLink) {
  const std::string manifest = manifestOf("csv.cleaner") + "\n";
  ASSERT_TRUE(writeFileCreatingParents(dir / "kept/service.json", "old", 0600, 0755));
  ASSERT_TRUE(makeDirectories(dir / "folder", 0755));
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);  // nobody opens its other end
  // Each case gives a link name, what it points to, and either the file expected to receive the
  // manifest or the expected error.
  struct Case {
    const char* link;
    std::string target;
    std::string written;  // the file that gets the manifest; empty: the write fails
    std::string error;
  } cases[] = {
      {"file.json", dir / "kept/service.json", dir / "kept/service.json", ""},
      {"folder-link", dir / "folder", dir / "folder/service.json", ""},
      {"dangling.json", dir / "gone/service.json", "",
       "write " + (dir / "dangling.json") + ": the symbolic link's target does not exist"},
      {"fifo.json", dir / "fifo", "",
       "write " + (dir / "fifo.json") + ": the symbolic link leads to " + (dir / "fifo") +
           ", which is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    const std::string link = dir / c.link;
    // Each case creates a fresh link, so the cases do not share state.
    ASSERT_EQ(::symlink(c.target.c_str(), link.c_str()), 0);
    Status status = run({"write", "csv.cleaner", "--out", link, "--force"});
    // The link itself is never replaced by a regular file, whether the write succeeds or fails.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    if (c.written.empty()) {
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error().message(), c.error);
      continue;
    }
    ASSERT_TRUE(status) << status.error().message();
    EXPECT_EQ(*readWholeFile(c.written), manifest);
    EXPECT_EQ(modeOf(c.written), 0644u);
  }
  // The dangling link's missing target folder is not created, and the fifo is still a fifo
  // afterwards.
  EXPECT_FALSE(std::filesystem::exists(dir / "gone"));
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo"));
}

TEST_F(ServiceTemplatesTest, UploadSendsTheIndentedManifest) {
  platform.on(
      "POST", "/v1/dynamic-services",
      FakeReply(200, R"({"data":{"service":{"id":"dsvc_9","service_id":"youtube.to_text"}}})"));
  ASSERT_TRUE(run({"upload", "youtube.to_text"}));
  auto requests = platform.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The upload body equals the stored manifest without the trailing newline that "write" adds.
  EXPECT_EQ(requests[0].body, manifestOf("youtube.to_text"));
  EXPECT_TRUE(out().starts_with("Dynamic service ready\n  record: dsvc_9\n")) << out();
}

// Runs the built binary in a temporary working directory, so the default output name lands
// relative to that directory.
TEST(ServiceTemplatesBinaryTest, WriteWithoutOutUsesTheCurrentDirectory) {
  testing::TempDir work;
  testing::CLIRunner cli;
  cli.setWorkingDirectory(work.path());
  testing::CLIOutcome outcome = cli.run({"services", "templates", "write", "pdf.to_docx"});
  ASSERT_EQ(outcome.exitStatus, 0) << outcome.stderrText;
  EXPECT_EQ(outcome.stdoutText,
            "Service template written\n  template: pdf.to_docx\n  path: pdf-to_docx-service.json\n"
            "  upload: orvanta services upload 'pdf-to_docx-service.json'\n");
  EXPECT_EQ(*readWholeFile(work / "pdf-to_docx-service.json"), manifestOf("pdf.to_docx") + "\n");
}

}  // namespace
}  // namespace orvanta::cli
