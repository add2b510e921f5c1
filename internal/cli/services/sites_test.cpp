/*
 * Drives the sites command through its entry point, using dir, ctx, out() and platform from
 * CommandTest. Two tests run the built binary instead. The init tests compare the manifest with a
 * golden file and check file and folder modes, reruns, --force, and refusals around links and
 * unexpected kinds of entry. The secret tests cover generation, env-file parsing and the order in
 * which publish looks for a signing secret. The publish tests check the request body and that the
 * secret never reaches the output; the validate tests check the compiled report as text and as
 * JSON.
 */
#include "internal/cli/services/sites.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/cli/services/site_secrets.h"
#include "internal/support/crypto.h"
#include "internal/support/files.h"
#include "internal/support/json.h"
#include "internal/testsupport/cli_runner.h"
#include "internal/testsupport/command_fixture.h"
#include "internal/testsupport/fake_platform.h"
#include "internal/testsupport/golden.h"

namespace orvanta::cli {
namespace {

using testing::FakeReply;

// Expected verbatim under "Warnings:" in the text report of validate for validSite, whose service
// sets no pricing.
constexpr const char* ownerWarning =
    "owner-managed upstream secrets should set pricing, quota, and owner cost acceptance before "
    "public publish";

// Masking st_mode with 07777 keeps only the permission bits (setuid, setgid and sticky included),
// so comparisons like 0644u ignore the file-type bits. A failed stat is recorded as a test failure
// and yields 0 from the zeroed struct.
mode_t modeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// An error while checking counts as absent, so such a check reads the same as a missing entry.
bool exists(const std::string& path) {
  auto found = entryExists(path);
  return found && *found;
}

// An unreadable file returns a marker that no expected content matches, so the comparison fails
// visibly instead of throwing.
std::string contentOf(const std::string& path) {
  auto content = readWholeFile(path);
  return content ? *content : "<unreadable>";
}

// The secret of a file written by `sites init`.
std::string secretIn(const std::string& path) {
  const std::string content = contentOf(path);
  const std::string head =
      "# Local Tarvel Site secret. Do not commit this file.\nTARVEL_SITE_SIGNING_SECRET=";
  EXPECT_TRUE(content.starts_with(head)) << content;
  EXPECT_TRUE(content.ends_with("\n"));
  // Exactly two newlines, one after the comment line and one after the value, so the file holds
  // nothing but those two lines.
  EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 2);
  // The secret is what lies between the key prefix and the final newline. With a head of H
  // characters and a 55-character secret, the content is H + 56 long and substr(H, 55) returns the
  // secret.
  return content.substr(head.size(), content.size() - head.size() - 1);
}

// site() is the folder init works on. manifestPath and secretPath are where init writes when --out
// is not given.
class SitesTest : public testing::CommandTest {
 protected:
  std::string site() const { return dir / "site"; }
  std::string manifestPath() const { return site() + "/.well-known/kelbrin.json"; }
  std::string secretPath() const { return site() + "/.kelbrin/site.env"; }

  Status init(Words extra = {}) {
    Words words = {"init",
                   site(),
                   "--url",
                   "https://shop.example/docs?x=1",
                   "--name",
                   "Acme Shop",
                   "--payment-price-credits",
                   "5"};
    words.insert(words.end(), extra.begin(), extra.end());
    return sites(ctx, words);
  }

  std::string writeFile(const std::string& name, std::string_view content) {
    const std::string path = dir / name;
    EXPECT_TRUE(writeFileCreatingParents(path, content, 0644, 0755));
    return path;
  }

  // ASSERT_FALSE inside a void helper returns only from the helper. The message check is then
  // skipped, but the calling test goes on.
  void expectError(const Words& words, const std::string& message) {
    Status status = sites(ctx, words);
    ASSERT_FALSE(status) << ::testing::PrintToString(words);
    EXPECT_EQ(status.error().message(), message);
  }
};

// Empty words print the group help and succeed. An unknown subcommand and a publish without a URL
// fail before any request reaches the fake platform.
TEST_F(SitesTest, GroupHelpAndUnknownWords) {
  ASSERT_TRUE(sites(ctx, {}));
  EXPECT_TRUE(
      out().starts_with("orvanta sites\nRegister external websites as Tarvel-native services.\n"));
  expectError({"initialise"}, "unknown sites command \"initialise\"");
  expectError({"publish", "--json"}, "site URL is required");
  EXPECT_EQ(platform.requestCount(), 0u);
}

// The manifest gets 0644 in a 0755 folder, while the secret gets 0600 in a 0700 folder. The
// printed block names both paths but never contains the secret itself.
TEST_F(SitesTest, InitWritesTheManifestAndTheSecretWithTheirModes) {
  ASSERT_TRUE(init());
  EXPECT_EQ(contentOf(manifestPath()),
            testing::golden("internal/cli/services/testdata/starter_site_manifest.json"));
  EXPECT_EQ(modeOf(manifestPath()), 0644u);
  EXPECT_EQ(modeOf(site() + "/.well-known"), 0755u);
  EXPECT_EQ(modeOf(secretPath()), 0600u);
  EXPECT_EQ(modeOf(site() + "/.kelbrin"), 0700u);
  const std::string secret = secretIn(secretPath());
  EXPECT_EQ(secret.size(), 55u);
  EXPECT_EQ(out(), "Tarvel Site manifest created\n  path: " + manifestPath() +
                       "\n  signing secret: " + secretPath() +
                       "\n  publish: orvanta sites publish https://shop.example\n");
  EXPECT_EQ(out().find(secret), std::string::npos);
  EXPECT_EQ(platform.requestCount(), 0u);
}

TEST_F(SitesTest, InitRerunsAndForce) {
  ASSERT_TRUE(init());
  const std::string secret = secretIn(secretPath());
  ASSERT_TRUE(writeFileAtomic(manifestPath(), "edited", 0644));
  // The rerun gives neither --url nor --name, yet it fails on the existing manifest first and
  // leaves both files untouched, the secret included.
  expectError({"init", site()}, manifestPath() + " already exists; pass --force to overwrite");
  EXPECT_EQ(contentOf(manifestPath()), "edited");
  EXPECT_EQ(secretIn(secretPath()), secret);

  // --force writes a new secret, with mode 0600 whatever the old file had.
  ASSERT_EQ(::chmod(secretPath().c_str(), 0644), 0);
  ASSERT_TRUE(init({"--force"}));
  EXPECT_EQ(contentOf(manifestPath()),
            testing::golden("internal/cli/services/testdata/starter_site_manifest.json"));
  EXPECT_NE(secretIn(secretPath()), secret);
  EXPECT_EQ(modeOf(secretPath()), 0600u);
}

// The manifest link is followed and its target is overwritten, keeping 0644. The secret link is
// refused, so the command fails after the manifest has been written and prints nothing.
TEST_F(SitesTest, InitForceWritesThroughAManifestLinkButNotThroughASecretLink) {
  ASSERT_TRUE(init());
  // Both files moved to a dotfiles folder and linked back.
  const std::string kept = dir / "dotfiles";
  ASSERT_TRUE(writeFileCreatingParents(kept + "/kelbrin.json", "edited", 0644, 0700));
  ASSERT_TRUE(
      writeFileCreatingParents(kept + "/site.env", "TARVEL_SITE_SIGNING_SECRET=x\n", 0644, 0700));
  ASSERT_TRUE(removeTree(manifestPath()));
  ASSERT_TRUE(removeTree(secretPath()));
  ASSERT_EQ(::symlink((kept + "/kelbrin.json").c_str(), manifestPath().c_str()), 0);
  ASSERT_EQ(::symlink((kept + "/site.env").c_str(), secretPath().c_str()), 0);

  // The output of the first init is captured, so the check after the failed run shows that it
  // added no output.
  const std::string printedBefore = out();
  Status forced = init({"--force"});
  ASSERT_FALSE(forced);
  EXPECT_EQ(forced.error().message(),
            "refusing to write through the symbolic link " + secretPath());
  EXPECT_TRUE(std::filesystem::is_symlink(manifestPath()));
  EXPECT_TRUE(std::filesystem::is_symlink(secretPath()));
  EXPECT_EQ(contentOf(kept + "/kelbrin.json"),
            testing::golden("internal/cli/services/testdata/starter_site_manifest.json"));
  EXPECT_EQ(modeOf(kept + "/kelbrin.json"), 0644u);
  EXPECT_EQ(contentOf(kept + "/site.env"), "TARVEL_SITE_SIGNING_SECRET=x\n");
  EXPECT_EQ(modeOf(kept + "/site.env"), 0644u);
  EXPECT_EQ(out(), printedBefore);

  // A dangling manifest link is refused by name; nothing is made where it pointed.
  ASSERT_TRUE(removeTree(kept));
  expectError({"init", site(), "--force"},
              "write " + manifestPath() + ": the symbolic link's target does not exist");
  EXPECT_FALSE(std::filesystem::exists(kept));
}

// The secret's folder and file may come with a tree that anyone laid out:
// the secret is never written through a link or over another kind of entry,
// and nothing lands where a link points.
TEST_F(SitesTest, InitRefusesTheSecretThroughALinkOrOverAnotherEntry) {
  const std::string elsewhere = dir / "elsewhere";
  ASSERT_TRUE(makeDirectories(elsewhere, 0755));
  ASSERT_TRUE(writeFileCreatingParents(elsewhere + "/site.env", "TARVEL_SITE_SIGNING_SECRET=x\n",
                                       0644, 0755));
  const std::string linkedFolder = dir / "linked-folder";
  const std::string linkedFile = dir / "linked-file";
  const std::string folderFile = dir / "folder-file";
  const std::string fileFolder = dir / "file-folder";
  const std::string fileFIFO = dir / "file-fifo";
  // Each case gets its own site folder. The lines after this loop plant a different obstacle at
  // .kelbrin or at .kelbrin/site.env.
  for (const std::string& site : {linkedFolder, linkedFile, folderFile, fileFolder, fileFIFO}) {
    ASSERT_TRUE(makeDirectories(site, 0755));
  }
  // The link is made before its target exists, and the folder is created on the next line, so the
  // case is a live link to an empty folder that is checked for leaks at the end.
  ASSERT_EQ(::symlink((dir / "elsewhere-empty").c_str(), (linkedFolder + "/.kelbrin").c_str()), 0);
  ASSERT_TRUE(makeDirectories(dir / "elsewhere-empty", 0755));
  ASSERT_TRUE(makeDirectories(linkedFile + "/.kelbrin", 0700));
  ASSERT_EQ(
      ::symlink((elsewhere + "/site.env").c_str(), (linkedFile + "/.kelbrin/site.env").c_str()), 0);
  // .kelbrin is an empty regular file, so making the secret's folder fails with the system's "Not
  // a directory" error.
  ASSERT_TRUE(writeFileCreatingParents(folderFile + "/.kelbrin", "", 0644, 0755));
  ASSERT_TRUE(makeDirectories(fileFolder + "/.kelbrin/site.env", 0700));
  ASSERT_TRUE(makeDirectories(fileFIFO + "/.kelbrin", 0700));
  ASSERT_EQ(::mkfifo((fileFIFO + "/.kelbrin/site.env").c_str(), 0600), 0);
  // --force is set in the three cases where something already sits at site.env, so that init goes
  // on to write over it. The two .kelbrin cases fail earlier, while making the folder.
  const struct {
    const char* name;
    std::string site;
    bool force;
    std::string error;
  } cases[] = {
      {".kelbrin links to a folder", linkedFolder, false,
       "refusing to write through the symbolic link " + linkedFolder + "/.kelbrin"},
      {"site.env links to a file", linkedFile, true,
       "refusing to write through the symbolic link " + linkedFile + "/.kelbrin/site.env"},
      {".kelbrin is a file", folderFile, false,
       "mkdir " + folderFile + "/.kelbrin: Not a directory"},
      {"site.env is a folder", fileFolder, true,
       "write " + fileFolder + "/.kelbrin/site.env: not a regular file"},
      {"site.env is a FIFO", fileFIFO, true,
       "write " + fileFIFO + "/.kelbrin/site.env: not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Words words = {"init", c.site};
    if (c.force) words.push_back("--force");
    Status status = sites(ctx, words);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), c.error);
    // The manifest is written before the secret, so every refused case still leaves a manifest
    // behind.
    EXPECT_TRUE(exists(c.site + "/.well-known/kelbrin.json"));  // written before the secret
  }
  // Nothing went through the links: the empty target folder gained no site.env, and the linked
  // file kept its content and its 0644 mode.
  EXPECT_FALSE(exists(dir / "elsewhere-empty/site.env"));
  EXPECT_EQ(contentOf(elsewhere + "/site.env"), "TARVEL_SITE_SIGNING_SECRET=x\n");
  EXPECT_EQ(modeOf(elsewhere + "/site.env"), 0644u);
  EXPECT_EQ(out(), "");
}

// The folders the command makes for the secret get 0700 whatever the umask,
// the site folder too when --out leaves it to be made.
TEST_F(SitesTest, InitMakesTheSecretFoldersPrivate) {
  const std::string out = dir / "public/kelbrin.json";
  const std::string newSite = dir / "new-site";
  // The umask is cleared only around this one call and restored before any assertion, so a failing
  // check cannot leave it at 0 for later tests.
  const mode_t previousMask = ::umask(0);
  Status made = sites(ctx, Words{"init", newSite, "--out", out});
  ::umask(previousMask);
  ASSERT_TRUE(made) << made.error().message();
  // The site folder itself was made by the command for the secret, since the --out path sits
  // elsewhere, so it also comes out 0700.
  EXPECT_EQ(modeOf(newSite), 0700u);
  EXPECT_EQ(modeOf(newSite + "/.kelbrin"), 0700u);
  EXPECT_EQ(modeOf(newSite + "/.kelbrin/site.env"), 0600u);
  EXPECT_EQ(modeOf(out), 0644u);
}

TEST_F(SitesTest, InitKeepsAnExistingSecretWhenOnlyTheManifestIsMissing) {
  // A secret written by hand before any manifest, and not in the generated format, is left exactly
  // as it was by a plain init.
  writeFile("site/.kelbrin/site.env", "TARVEL_SITE_SIGNING_SECRET=mine\n");
  ASSERT_TRUE(init());
  EXPECT_EQ(contentOf(secretPath()), "TARVEL_SITE_SIGNING_SECRET=mine\n");
  EXPECT_TRUE(exists(manifestPath()));
}

// With --out, the manifest goes to the given path while the secret still goes to
// site/.kelbrin/site.env. The JSON reply starts with the manifest and ends with both paths.
TEST_F(SitesTest, InitWithOutKeepsTheSecretUnderTheSiteFolder) {
  const std::string out = dir / "public/kelbrin.json";
  ASSERT_TRUE(init({"--out", out, "--json"}));
  EXPECT_EQ(contentOf(out),
            testing::golden("internal/cli/services/testdata/starter_site_manifest.json"));
  EXPECT_FALSE(exists(manifestPath()));
  EXPECT_EQ(secretIn(secretPath()).size(), 55u);
  // this->out() is needed because the local string out hides the fixture's method.
  auto printed = parseJSON(this->out());
  ASSERT_TRUE(printed) << this->out();
  EXPECT_TRUE(this->out().starts_with(R"({"data":{"manifest":{"protocol":"tarvel-site.v1",)"));
  EXPECT_TRUE(this->out().ends_with(R"(,"path":")" + out + R"(","signing_secret_path":")" +
                                    secretPath() +
                                    R"("},"success":true})"
                                    "\n"))
      << this->out();
}

// "-0" counts as 0 and surrounding spaces are trimmed. An empty value leaves pricing as {}. Each
// price runs in a fresh TestContext, so an earlier manifest cannot make the next init fail with
// "already exists".
TEST_F(SitesTest, InitPrices) {
  const std::pair<const char*, const char*> accepted[] = {
      {"0", R"("pricing":{"mode":"per_request","credits":0})"},
      {"-0", R"("pricing":{"mode":"per_request","credits":0})"},
      {" 2.5 ", R"("pricing":{"mode":"per_request","credits":2.5})"},
      {"", R"("pricing":{},"services")"},
  };
  for (const auto& [price, pricing] : accepted) {
    testing::TestContext test;
    ASSERT_TRUE(
        sites(test.ctx, Words{"init", test.dir / "s", "--payment-price-credits", price, "--json"}));
    EXPECT_NE(test.out().find(pricing), std::string::npos) << price << ": " << test.out();
  }
  // Negative numbers get their own message. Anything that is not a finite decimal fails as "must
  // be a number": words, infinities, NaN, trailing characters, hex, and 1e999, which overflows a
  // double.
  const std::pair<const char*, const char*> refused[] = {
      {"-1", "--payment-price-credits must be non-negative"},
      {"abc", "--payment-price-credits must be a number"},
      {"inf", "--payment-price-credits must be a number"},
      {"nan", "--payment-price-credits must be a number"},
      {"-inf", "--payment-price-credits must be a number"},
      {"1x", "--payment-price-credits must be a number"},
      {"0x10", "--payment-price-credits must be a number"},
      {"1e999", "--payment-price-credits must be a number"},
  };
  for (const auto& [price, message] : refused) {
    // This uses the --flag=value form, while the accepted cases above pass the value as a separate
    // word.
    expectError({"init", site(), "--payment-price-credits=" + std::string(price)}, message);
  }
  // A non-http scheme is refused as well. The folder check after this call proves that none of the
  // refused inputs created anything.
  expectError({"init", site(), "--url", "ftp://shop"}, "site URL must be http or https");
  EXPECT_FALSE(exists(site()));
}

// Each secret is 55 characters: the 12-character prefix and 43 URL-safe characters after it. The
// two calls must also differ from each other.
TEST(SiteSecretTest, GeneratedSecretsAreLongRandomAndURLSafe) {
  auto first = newSiteSigningSecret();
  auto second = newSiteSigningSecret();
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_NE(*first, *second);
  for (const std::string& secret : {*first, *second}) {
    ASSERT_EQ(secret.size(), 55u);
    EXPECT_TRUE(secret.starts_with("tarvel_site_"));
    for (char c : secret.substr(12)) {
      EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') << secret;
    }
  }
}

// Spaces around the key and value and double quotes are trimmed, and the first key line wins.
// Single quotes and CRLF are stripped, and an empty value is still a value. The key is
// case-sensitive, and a commented line or a bare key without "=" does not count. A missing file or
// a directory yields nothing.
TEST(SiteSecretTest, KeyLinesOfEnvFiles) {
  testing::TempDir dir;
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"# c\n\nOTHER=1\n TARVEL_SITE_SIGNING_SECRET = \"abc\" \nTARVEL_SITE_SIGNING_SECRET=two\n",
       "abc"},
      {"TARVEL_SITE_SIGNING_SECRET='a=b'\r\n", "a=b"},
      {"TARVEL_SITE_SIGNING_SECRET=\n", ""},
      {"tarvel_site_signing_secret=x\n", std::nullopt},
      {"  # TARVEL_SITE_SIGNING_SECRET=x\nTARVEL_SITE_SIGNING_SECRET\n", std::nullopt},
      {"", std::nullopt},
  };
  const std::string path = dir / "env";
  for (const auto& [content, value] : cases) {
    ASSERT_TRUE(writeFileAtomic(path, content, 0600));
    EXPECT_EQ(readSiteSigningSecretFile(path), value) << content;
  }
  EXPECT_EQ(readSiteSigningSecretFile(dir / "missing"), std::nullopt);
  EXPECT_EQ(readSiteSigningSecretFile(dir.path()), std::nullopt);
}

// Each case lays out files under a temporary working directory, gives the words for
// siteSigningSecretForPublish, and states the secret expected back.
struct SecretSourceCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> files;  // relative path, content
  Words words;  // "@name" (also after "=") is a path in the working directory
  std::string secret;
};

void PrintTo(const SecretSourceCase& c, std::ostream* os) { *os << c.name; }

class SecretSourceTest : public ::testing::TestWithParam<SecretSourceCase> {};

TEST_P(SecretSourceTest, FirstSourceThatYieldsWins) {
  const SecretSourceCase& c = GetParam();
  testing::TempDir work;
  for (const auto& [name, content] : c.files) {
    ASSERT_TRUE(writeFileCreatingParents(work / name, content, 0600, 0700));
  }
  Words words = c.words;
  // An "@" at the start of a word or right after "=" becomes the temporary directory's path. For
  // example, "--signing-secret-file=@s.env" becomes "--signing-secret-file=" followed by
  // work/s.env; any other "@" stays as it is.
  for (std::string& word : words) {
    const std::size_t at = word.find('@');
    if (at != std::string::npos && (at == 0 || word[at - 1] == '=')) {
      word = word.substr(0, at) + (work / word.substr(at + 1));
    }
  }
  auto secret = siteSigningSecretForPublish(words, work.path());
  ASSERT_TRUE(secret) << secret.error().message();
  EXPECT_EQ(*secret, c.secret);
}

const char* localEnv = ".kelbrin/site.env";
const char* otherEnv = ".env.kelbrin";

// The cases fix this order. A trimmed --signing-secret comes first. Next comes
// --signing-secret-file: its key line, even an empty one, otherwise the trimmed whole content.
// Then .kelbrin/site.env, but only if it has a key line, and last .env.kelbrin. An empty local
// value ends the search with "", and a blank flag with no files also gives "".
INSTANTIATE_TEST_SUITE_P(
    Sources, SecretSourceTest,
    ::testing::Values(SecretSourceCase{"FlagBeatsLocalFiles",
                                       {{localEnv, "TARVEL_SITE_SIGNING_SECRET=local\n"}},
                                       {"https://a", "--signing-secret", " flag "},
                                       "flag"},
                      SecretSourceCase{
                          "FileKeyLine",
                          {{"s.env", "X=1\nTARVEL_SITE_SIGNING_SECRET=\"from-file\"\n"},
                           {localEnv, "TARVEL_SITE_SIGNING_SECRET=local\n"}},
                          {"--signing-secret-file", "@s.env"},
                          "from-file"},
                      SecretSourceCase{"FileEmptyKeyLine",
                                       {{"s.env", "TARVEL_SITE_SIGNING_SECRET=\nraw"}},
                                       {"--signing-secret-file=@s.env"},
                                       ""},
                      SecretSourceCase{"FileWithoutKeyLineIsTheSecret",
                                       {{"raw.txt", "\n  whole-file-secret \n\n"}},
                                       {"--signing-secret-file", "@raw.txt"},
                                       "whole-file-secret"},
                      SecretSourceCase{"LocalSiteEnv",
                                       {{localEnv, "TARVEL_SITE_SIGNING_SECRET='local'\n"},
                                        {otherEnv, "TARVEL_SITE_SIGNING_SECRET=other\n"}},
                                       {"https://a"},
                                       "local"},
                      SecretSourceCase{"EmptyLocalValueStopsTheSearch",
                                       {{localEnv, "TARVEL_SITE_SIGNING_SECRET=\n"},
                                        {otherEnv, "TARVEL_SITE_SIGNING_SECRET=other\n"}},
                                       {"https://a"},
                                       ""},
                      SecretSourceCase{"LocalFileWithoutKeyLineIsPassedOver",
                                       {{localEnv, "raw-content-never-used\n"},
                                        {otherEnv, "TARVEL_SITE_SIGNING_SECRET=other\n"}},
                                       {"https://a"},
                                       "other"},
                      SecretSourceCase{"NoSource", {}, {"https://a", "--signing-secret", " "}, ""}),
    [](const auto& test) { return std::string(test.param.name); });

// A named secret file that cannot be read is an error naming its path, not a fall-through to the
// other sources.
TEST(SiteSecretTest, UnreadableSecretFileFails) {
  testing::TempDir work;
  auto secret =
      siteSigningSecretForPublish(Words{"--signing-secret-file", work / "missing"}, work.path());
  ASSERT_FALSE(secret);
  EXPECT_NE(secret.error().message().find(work / "missing"), std::string::npos);
}

// The URL is trimmed but not given a scheme, and the body's keys come out in the order the
// expected string fixes. The secret is sent, but the printed block never shows it.
TEST_F(SitesTest, PublishSendsURLSecretAndVisibility) {
  platform.on(
      "POST", "/v1/sites/publish",
      FakeReply(200, R"({"data":{"service":{"id":"dsvc_1","service_id":"site.a","name":"A"}}})"));
  ASSERT_TRUE(sites(ctx, Words{"publish", " shop.example/x ", "--signing-secret", "s3cr3t",
                               "--visibility", "public"}));
  auto requests = platform.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body,
            R"({"signing_secret":"s3cr3t","url":"shop.example/x","visibility":"public"})");
  EXPECT_EQ(out().find("s3cr3t"), std::string::npos);
  EXPECT_TRUE(out().starts_with("Tarvel Site published\n  record: dsvc_1\n")) << out();
}

const char* validSite = R"({"name":"Shop","description":"A shop.",
  "services":[{"id":"buy","name":"Buy","description":"Buy it.","path":"/api/buy",
               "input_schema":{"type":"object"}}]})";

// Given a folder, validate reads .well-known/kelbrin.json inside it. The id is "site." plus the
// --url host, and visibility defaults to private. The operation becomes an invoke POST to
// ${TARVEL_SITE_BASE_URL} plus its path, and the sha256 is taken over the raw file bytes.
TEST_F(SitesTest, ValidatePrintsTheCompiledServiceReport) {
  const std::string path = writeFile("shop/.well-known/kelbrin.json", validSite);
  ASSERT_TRUE(sites(ctx, Words{"validate", dir / "shop", "--url", "https://shop.example"}));
  EXPECT_EQ(out(),
            "Service manifest valid\n"
            "  id: site.shop.example\n"
            "  name: Shop\n"
            "  category: app-project-backends\n"
            "  visibility: private\n"
            "  default operation: buy\n"
            "  sha256: " +
                sha256Hex(validSite) +
                "\n"
                "Operations:\n"
                "  site.shop.example.buy            invoke   POST ${TARVEL_SITE_BASE_URL}/api/buy\n"
                "Warnings:\n"
                "  " +
                std::string(ownerWarning) + "\n");
}

// A YAML manifest with no --url falls back to the placeholder URL, giving site.example.com. The
// site digest is of the YAML bytes and equals the service's manifest_sha256, while the compiled
// digest is a different 64-character value.
TEST_F(SitesTest, ValidateAsJSONCarriesBothDigests) {
  writeFile("shop/kelbrin.yaml",
            "name: Shop\ndescription: A shop.\nservices:\n  - id: buy\n"
            "    name: Buy\n    description: Buy it.\n    path: /api/buy\n"
            "    input_schema:\n      type: object\n");
  ASSERT_TRUE(sites(ctx, Words{"validate", "--json", dir / "shop"}));
  auto printed = parseJSON(out());
  ASSERT_TRUE(printed) << out();
  const JSON& data = (*printed)["data"];
  EXPECT_EQ(data["site_manifest_sha256"], sha256Hex(contentOf(dir / "shop/kelbrin.yaml")));
  EXPECT_EQ(data["service"]["manifest_sha256"], data["site_manifest_sha256"]);
  EXPECT_EQ(data["service"]["id"], "site.example.com");
  EXPECT_EQ(data["compiled_manifest_sha256"].get<std::string>().size(), 64u);
  EXPECT_NE(data["compiled_manifest_sha256"], data["site_manifest_sha256"]);
  EXPECT_TRUE(out().starts_with(R"({"data":{"compiled_manifest_sha256":")"));
  EXPECT_TRUE(out().ends_with(R"("},"success":true})"
                              "\n"));
}

// The operation has no id, and the message shows the one made from its path, "v1.2_run", failing
// the slug rule. A lone --json still needs a path, while a bare validate prints its help and
// succeeds.
TEST_F(SitesTest, ValidateFailuresPrintNothing) {
  const std::string bad = writeFile("bad.json", R"({"name":"S","description":"d",
    "services":[{"name":"Run","description":"d","path":"/v1.2/run","input_schema":{"a":1}}]})");
  expectError({"validate", bad},
              "operations[0].id \"v1.2_run\" must be a lower-case operation slug");
  expectError({"validate", "--json"}, "site manifest path is required");
  ASSERT_TRUE(sites(ctx, Words{"validate"}));
  EXPECT_TRUE(out().starts_with("orvanta sites validate\n")) << out();
}

// Run as a process from an otherwise empty folder, the manifest's name comes from the folder's
// name and its id from the placeholder URL. The printed paths are relative to the working
// directory.
TEST(SitesBinaryTest, InitWithoutWordsWorksInTheCurrentDirectory) {
  testing::TempDir base;
  const std::string work = base / "my-site";
  ASSERT_TRUE(makeDirectories(work, 0755));
  testing::CLIRunner cli;
  cli.setWorkingDirectory(work);
  testing::CLIOutcome outcome = cli.run({"sites", "init"});
  ASSERT_EQ(outcome.exitStatus, 0) << outcome.stderrText;
  EXPECT_EQ(outcome.stdoutText,
            "Tarvel Site manifest created\n  path: .well-known/kelbrin.json\n"
            "  signing secret: .kelbrin/site.env\n  publish: orvanta sites publish "
            "https://example.com\n");
  auto manifest = parseJSON(contentOf(work + "/.well-known/kelbrin.json"));
  ASSERT_TRUE(manifest);
  EXPECT_EQ((*manifest)["name"], "my-site");
  EXPECT_EQ((*manifest)["id"], "site.example.com");
  EXPECT_EQ(secretIn(work + "/.kelbrin/site.env").size(), 55u);
}

TEST(SitesBinaryTest, PublishReadsTheLocalSecretOfTheCurrentDirectory) {
  testing::FakePlatform platform;
  platform.on("POST", "/v1/sites/publish", FakeReply(200, R"({"data":{}})"));
  testing::TempDir work;
  testing::CLIRunner cli;
  cli.useBaseURL(platform.baseURL());
  cli.useAPIKey("key_test");
  cli.setWorkingDirectory(work.path());

  // With no secret anywhere, the first publish still succeeds and sends only the url.
  testing::CLIOutcome outcome = cli.run({"sites", "publish", "https://shop.example"});
  ASSERT_EQ(outcome.exitStatus, 0) << outcome.stderrText;
  // Only .env.kelbrin is written; with no .kelbrin/site.env present, the second publish picks up
  // this file.
  ASSERT_TRUE(writeFileCreatingParents(work / ".env.kelbrin",
                                       "TARVEL_SITE_SIGNING_SECRET=s3cr3t-local\n", 0600, 0700));
  outcome = cli.run({"sites", "publish", "https://shop.example", "--visibility", "private"});
  ASSERT_EQ(outcome.exitStatus, 0) << outcome.stderrText;
  EXPECT_EQ(outcome.stdoutText.find("s3cr3t"), std::string::npos);

  auto requests = platform.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].body, R"({"url":"https://shop.example"})");
  EXPECT_EQ(
      requests[1].body,
      R"({"signing_secret":"s3cr3t-local","url":"https://shop.example","visibility":"private"})");
}

}  // namespace
}  // namespace orvanta::cli
