/*
 * Tests the output-file helpers: where a service template is written for a given output argument,
 * which permission bits the manifest and site-secret writers leave on new directories and files,
 * and the lexical site paths and display name. modeOf reads permission bits, and inDirectory runs
 * a body in another working directory.
 */
#include "internal/dynamicservice/output_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "internal/support/files.h"
#include "internal/testsupport/temp_dir.h"

namespace orvanta::dynamicservice {
namespace {

using orvanta::testing::TempDir;

mode_t modeOf(const std::string& path) {
  struct stat info {};
  // Keeps only the permission bits (07777), so file-type bits stay out of the comparison; a failed
  // stat gives 0, which no expected mode equals.
  return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// Runs the body with the temporary directory as the current directory.
template <class F>
void inDirectory(const std::string& dir, F&& body) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  body();
  // The previous directory is restored only after the body returns, so the tests that follow see
  // the original working directory again.
  std::filesystem::current_path(previous);
}

TEST(TemplateOutputPath, DefaultsAndDirectories) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "existing.d").c_str(), 0755), 0);
  // An empty or blank output gives a default name made from the service id with its dot turned
  // into a dash; out.json stays a file name, while each of the others gets service.json appended.
  const std::pair<std::string, std::string> cases[] = {
      {"", "pdf-to_docx-service.json"},
      {"  ", "pdf-to_docx-service.json"},
      {"out.json", "out.json"},
      {"new/dir", "new/dir/service.json"},
      {"new/dir/", "new/dir/service.json"},
      {"a.b\\c", "a.b\\c/service.json"},
      {dir / "existing.d", dir / "existing.d/service.json"},
  };
  for (const auto& [out, path] : cases) {
    EXPECT_EQ(serviceTemplateOutputPath("pdf.to_docx", out), path) << out;
  }
  EXPECT_FALSE(shouldWriteTemplateAsDir(" "));
}

TEST(WriteManifestFile, ModesAndABareFileName) {
  TempDir dir;
  // A 077 mask would strip group and other bits from any mode it applied to, so the 0755 and 0644
  // results below show those modes do not rest on the process mask.
  const mode_t previousMask = ::umask(077);
  ASSERT_TRUE(writeManifestFile(dir / "new/dir/service.json", "{}\n"));
  ASSERT_TRUE(writeSiteSecretFile(dir / "site/.kelbrin/site.env", "S=1\n"));
  inDirectory(dir.path(), [] { EXPECT_TRUE(writeManifestFile("pdf-to_docx-service.json", "{}")); });
  ::umask(previousMask);
  EXPECT_EQ(modeOf(dir / "new"), 0755u);
  EXPECT_EQ(modeOf(dir / "new/dir"), 0755u);
  EXPECT_EQ(modeOf(dir / "new/dir/service.json"), 0644u);
  EXPECT_EQ(modeOf(dir / "site/.kelbrin"), 0700u);
  EXPECT_EQ(modeOf(dir / "site/.kelbrin/site.env"), 0600u);
  EXPECT_EQ(modeOf(dir / "pdf-to_docx-service.json"), 0644u);
}

TEST(SitePaths, LexicalPathsAndTheDisplayName) {
  EXPECT_EQ(siteManifestDefaultPath("."), ".well-known/kelbrin.json");
  EXPECT_EQ(siteManifestDefaultPath("site/"), "site/.well-known/kelbrin.json");
  EXPECT_EQ(siteSecretFilePath("."), ".kelbrin/site.env");
  EXPECT_EQ(siteDisplayName("/"), "My Tarvel Site");
  EXPECT_EQ(siteDisplayName("/srv/shop/"), "shop");
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "my-shop").c_str(), 0755), 0);
  inDirectory(dir / "my-shop", [] {
    EXPECT_EQ(siteDisplayName("."), "my-shop");
    EXPECT_EQ(siteDisplayName(""), "my-shop");
  });
}

}  // namespace
}  // namespace orvanta::dynamicservice
