/*
 * Tests the manifest reader, the text reading of manifest members, the map copy, the building of a
 * deployment's stack object from a manifest stack and the deploy flags, and the auth mode helpers.
 * Each ReadDeployManifest test writes its files into a fresh TempDir and reads that directory
 * back. All stack cases run through one parameterized test, which also checks that the manifest
 * stack passed in is left unchanged by comparing it with a clone taken before the call. Expected
 * JSON is compared as compact writer text, and the shown expectations have their keys in sorted
 * order.
 */
#include "internal/cli/apps/project_manifest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>

#include "internal/support/files.h"
#include "internal/testsupport/temp_dir.h"

namespace orvanta::cli {
namespace {

using orvanta::testing::TempDir;

// The parent directory is made first so that names under ".kelbrin/" can be written. An ASSERT
// inside a void helper returns only from the helper, so the calling test goes on after a failed
// write.
void writeProjectFile(const TempDir& dir, const std::string& name, const std::string& text) {
  std::string path = dir / name;
  ASSERT_TRUE(makeDirectories(path.substr(0, path.find_last_of('/')), 0700));
  ASSERT_TRUE(writeFileAtomic(path, text, 0600));
}

// When the writer fails, this returns the error message in place of the text, so the failure shows
// up as a mismatched expectation rather than as a crash.
std::string compact(const JSON& value) {
  JSONWriter w;
  w.value(value);
  auto text = w.finish();
  return text ? *text : text.error().message();
}

// On a parse error this records a failure that names the text, then yields a default JSON so that
// the test can still run on.
JSON parsed(const char* text) {
  auto value = parseJSON(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : JSON();
}

// The file "kelbrin.json" is written last to show that it then wins over both of the others. The
// second read also shows that members nobody reads, such as "extra", stay in the object whole.
TEST(ReadDeployManifest, FindsTheFirstOfTheThreeNames) {
  TempDir dir;
  writeProjectFile(dir, "kelbrin.app.json", R"({"name":"second"})");
  writeProjectFile(dir, ".kelbrin/app.json", R"({"name":"third"})");
  auto found = readDeployManifest(dir.path());
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_EQ(found->relativeName, "kelbrin.app.json");
  EXPECT_EQ(deployManifestString(&*found->object, "name"), "second");

  writeProjectFile(dir, "kelbrin.json", R"({"name":"first","extra":{"kept":[1]}})");
  found = readDeployManifest(dir.path());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->relativeName, "kelbrin.json");
  EXPECT_EQ(compact(*found->object), R"({"extra":{"kept":[1]},"name":"first"})");

  TempDir only;
  writeProjectFile(only, ".kelbrin/app.json", "{}");
  found = readDeployManifest(only.path());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->relativeName, ".kelbrin/app.json");
}

TEST(ReadDeployManifest, NoFileAndANullFile) {
  TempDir dir;
  auto none = readDeployManifest(dir.path());
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->object);
  EXPECT_EQ(none->relativeName, "");

  // With a plain file named ".kelbrin", the third path cannot be opened at all. The expectation
  // requires the reader to treat that as no manifest rather than as an error.
  writeProjectFile(dir, ".kelbrin", "not a directory");  // .kelbrin/app.json cannot exist
  none = readDeployManifest(dir.path());
  ASSERT_TRUE(none) << none.error().message();
  EXPECT_EQ(none->relativeName, "");

  // A file holding only null counts as found: relativeName is set, but the object stays absent.
  writeProjectFile(dir, "kelbrin.app.json", " null ");
  auto null = readDeployManifest(dir.path());
  ASSERT_TRUE(null);
  EXPECT_FALSE(null->object);
  EXPECT_EQ(null->relativeName, "kelbrin.app.json");
}

TEST(ReadDeployManifest, AFirstFileThatIsNotAnObjectFailsEvenWhenALaterOneIsValid) {
  // Each text here fails at the first name: a list, a number, a cut-off object, and an empty file.
  // So the valid second file is never reached.
  for (const char* text : {"[1,2]", "12", "{\"name\":", ""}) {
    TempDir dir;
    writeProjectFile(dir, "kelbrin.json", text);
    writeProjectFile(dir, "kelbrin.app.json", R"({"name":"valid"})");
    auto found = readDeployManifest(dir.path());
    ASSERT_FALSE(found) << text;
    EXPECT_TRUE(found.error().message().starts_with("kelbrin.json is not valid JSON: "))
        << found.error().message();
  }
}

TEST(ReadDeployManifest, SomethingOtherThanAFileFailsWithoutBlocking) {
  TempDir fifo;
  // A FIFO with no writer would make a plain read wait forever. The test can only finish because
  // the reader refuses it with "not a regular file".
  ASSERT_EQ(::mkfifo((fifo / "kelbrin.json").c_str(), 0600), 0);
  auto fromFifo = readDeployManifest(fifo.path());
  ASSERT_FALSE(fromFifo);
  EXPECT_EQ(fromFifo.error().message(), "read " + fifo / "kelbrin.json" + ": not a regular file");

  TempDir directory;
  ASSERT_EQ(::mkdir((directory / "kelbrin.json").c_str(), 0700), 0);
  EXPECT_FALSE(readDeployManifest(directory.path()));

  TempDir large;
  // The file is one byte over the limit and holds only spaces, so the size is the only thing that
  // can be at fault.
  writeProjectFile(large, "kelbrin.json", std::string(deployManifestMaxBytes + 1, ' '));
  auto tooLarge = readDeployManifest(large.path());
  ASSERT_FALSE(tooLarge);
  EXPECT_NE(tooLarge.error().message().find("larger than"), std::string::npos);
}

TEST(DeployManifestString, ReadsEveryKindOfValueAsText) {
  // Numbers keep a short general form: 1000000 gives "1e+06" and 0.000015 gives "1.5e-05". Lists
  // print null as "<nil>", maps print their keys sorted, and a blank text trims to "".
  JSON manifest = parsed(R"({"text":"  shop \n","null":null,"int":12,"frac":2.5,"big":1000000,
      "small":0.000015,"yes":true,"no":false,"list":[1,"a",null],"map":{"b":"x","a":1},
      "empty":"   "})");
  const std::pair<const char*, const char*> cases[] = {
      {"text", "shop"},        {"null", ""},     {"int", "12"},
      {"frac", "2.5"},         {"big", "1e+06"}, {"small", "1.5e-05"},
      {"yes", "true"},         {"no", "false"},  {"list", "[1 a <nil>]"},
      {"map", "map[a:1 b:x]"}, {"empty", ""},    {"absent", ""},
  };
  for (const auto& [key, text] : cases)
    EXPECT_EQ(deployManifestString(&manifest, key), text) << key;
  // A null object pointer gives "", and so does a list asked for a key.
  EXPECT_EQ(deployManifestString(nullptr, "text"), "");
  JSON list = parsed("[1]");
  EXPECT_EQ(deployManifestString(&list, "0"), "");
}

TEST(CloneDeployMap, CopiesNestedObjectsIndependently) {
  JSON original = parsed(R"({"database":{"engine":"postgres"},"n":1})");
  JSON copy = cloneDeployMap(original);
  // Both the nested member and the top-level member are changed in the copy. The original must
  // still print as before, so the nested object was not shared.
  copy["database"]["engine"] = "sqlite";
  copy["n"] = 2;
  EXPECT_EQ(compact(original), R"({"database":{"engine":"postgres"},"n":1})");
}

// These are the two auth objects the flags produce. They differ only in mode and required;
// provider, methods and scopes are the same in both.
constexpr const char* kLazyAuth =
    R"("auth":{"methods":["orvanta_oauth"],"mode":"lazy","provider":"orvanta","required":false,)"
    R"("scopes":["openid","profile","email","wallet.read","wallet.spend"]})";
constexpr const char* kRequiredAuth =
    R"("auth":{"methods":["orvanta_oauth"],"mode":"required","provider":"orvanta","required":true,)"
    R"("scopes":["openid","profile","email","wallet.read","wallet.spend"]})";

struct StackCase {
  const char* name;
  Words words;
  const char* manifestStack;  // nullptr: none
  // Holds the stack's compact text, or the error message when fails is set.
  std::string expected;       // the stack as sent, "" for no stack, or the error
  bool fails = false;
};

// Makes gtest print the case name instead of the raw bytes of the struct.
void PrintTo(const StackCase& c, std::ostream* os) { *os << c.name; }

class DeployStackTest : public ::testing::TestWithParam<StackCase> {};

TEST_P(DeployStackTest, BuildsTheStackFromTheManifestAndTheFlags) {
  const StackCase& c = GetParam();
  std::optional<JSON> base;
  if (c.manifestStack != nullptr) base = parsed(c.manifestStack);
  // The clone is taken before the call, so any change made through the manifest pointer shows up
  // in the comparison below.
  JSON before = base ? cloneDeployMap(*base) : JSON();
  auto stack = deployStackFromArgs(c.words, base ? &*base : nullptr);
  if (c.fails) {
    ASSERT_FALSE(stack);
    EXPECT_EQ(stack.error().message(), c.expected);
    return;
  }
  ASSERT_TRUE(stack) << stack.error().message();
  // An absent stack is written as "" so that it matches the cases that expect no stack.
  EXPECT_EQ(*stack ? compact(**stack) : "", c.expected);
  if (base) {
    EXPECT_EQ(compact(*base), compact(before)) << "the manifest changed";
  }
}

// This is what --full-stack adds alone: lazy auth, an sqlite database in region "auto", and the
// runtime API turned on.
const std::string kFullStack = std::string("{") + kLazyAuth +
                               R"(,"database":{"engine":"sqlite","region":"auto"},)"
                               R"("runtime_api":{"enabled":true}})";

// From the cases below: --no-auth wins over --auth in any order. A database flag sets the engine
// but keeps other members such as region or size, and replaces a database member that is not an
// object. A database or a price also turns runtime_api on unless --no-runtime-api is given. Flags
// are checked in the order database, auth, payment. A price must be a finite number above zero:
// NaN and 1e400, which overflows, fail as zero does, and a blank price counts as missing.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeployStackTest,
    ::testing::Values(
        StackCase{"NoFlagsNoManifest", {"."}, nullptr, ""},
        StackCase{"EmptyManifestStack", {"."}, "{}", ""},
        StackCase{"ManifestStackUnchanged",
                  {"."},
                  R"({"custom":{"x":1},"database":{"engine":"postgres"}})",
                  R"({"custom":{"x":1},"database":{"engine":"postgres"}})"},
        StackCase{"FullStack", {"--full-stack"}, nullptr, kFullStack},
        StackCase{"FullStackAuthRequired",
                  {"--full-stack", "--auth", "required"},
                  nullptr,
                  std::string("{") + kRequiredAuth +
                      R"(,"database":{"engine":"sqlite","region":"auto"},)"
                      R"("runtime_api":{"enabled":true}})"},
        StackCase{
            "AuthOptionalIsLazy", {"--auth=optional"}, nullptr, std::string("{") + kLazyAuth + "}"},
        StackCase{"AuthPublicWithLoginIsLazy",
                  {"--auth", "public_with_login"},
                  nullptr,
                  std::string("{") + kLazyAuth + "}"},
        StackCase{"AuthInCapitalsGates",
                  {"--auth", " ORVANTA "},
                  nullptr,
                  std::string("{") + kRequiredAuth + "}"},
        StackCase{
            "NoAuthWithFullStack",
            {"--full-stack", "--no-auth"},
            nullptr,
            R"({"database":{"engine":"sqlite","region":"auto"},"runtime_api":{"enabled":true}})"},
        StackCase{"AuthNoneRemovesTheManifestAuth",
                  {"--auth", "none"},
                  R"({"auth":{"mode":"required"},"x":1})",
                  R"({"x":1})"},
        StackCase{"AuthFalseRemovesIt", {"--auth", "false"}, R"({"auth":{"mode":"required"}})", ""},
        StackCase{"NoAuthWinsOverAuthRequired",
                  {"--auth", "required", "--no-auth"},
                  R"({"auth":{"mode":"lazy"}})",
                  ""},
        StackCase{"FullStackReplacesTheManifestEngine",
                  {"--full-stack", "--no-auth"},
                  R"({"database":{"engine":"postgres","size":"s"}})",
                  R"({"database":{"engine":"sqlite","region":"auto","size":"s"},)"
                  R"("runtime_api":{"enabled":true}})"},
        StackCase{
            "DatabasePostgres",
            {"--database", "Postgres"},
            nullptr,
            R"({"database":{"engine":"postgres","region":"auto"},"runtime_api":{"enabled":true}})"},
        StackCase{
            "WithDatabaseKeepsTheRegion",
            {"--with-database"},
            R"({"database":{"region":"eu"}})",
            R"({"database":{"engine":"sqlite","region":"eu"},"runtime_api":{"enabled":true}})"},
        StackCase{
            "ManifestDatabaseNotAnObject",
            {"--with-database"},
            R"({"database":"pg"})",
            R"({"database":{"engine":"sqlite","region":"auto"},"runtime_api":{"enabled":true}})"},
        StackCase{
            "PriceAlone",
            {"--payment-price-credits", "10"},
            nullptr,
            R"({"billing":{"enabled":true,"price_credits":10},"runtime_api":{"enabled":true}})"},
        StackCase{
            "FractionalPrice",
            {"--with-payment", "--payment-price-credits=2.5"},
            nullptr,
            R"({"billing":{"enabled":true,"price_credits":2.5},"runtime_api":{"enabled":true}})"},
        StackCase{"NoRuntimeAPIAlone",
                  {"--no-runtime-api"},
                  nullptr,
                  R"({"runtime_api":{"enabled":false}})"},
        StackCase{
            "NoRuntimeAPIWithFullStack",
            {"--full-stack", "--no-runtime-api", "--no-auth"},
            nullptr,
            R"({"database":{"engine":"sqlite","region":"auto"},"runtime_api":{"enabled":false}})"},
        StackCase{"BadDatabase",
                  {"--database", "mysql"},
                  nullptr,
                  "--database must be sqlite or postgres",
                  true},
        StackCase{"BadAuth",
                  {"--auth", "sometimes"},
                  nullptr,
                  "--auth must be lazy, optional, orvanta, required, or none",
                  true},
        StackCase{"PaymentWithoutPrice",
                  {"--with-payment"},
                  nullptr,
                  "--with-payment requires --payment-price-credits",
                  true},
        StackCase{"BlankPrice",
                  {"--payment-price-credits", "  "},
                  nullptr,
                  "--with-payment requires --payment-price-credits",
                  true},
        StackCase{"ZeroPrice",
                  {"--payment-price-credits", "0"},
                  nullptr,
                  "--payment-price-credits must be greater than zero",
                  true},
        StackCase{"NegativePrice",
                  {"--payment-price-credits", "-5"},
                  nullptr,
                  "--payment-price-credits must be greater than zero",
                  true},
        StackCase{"TextPrice",
                  {"--payment-price-credits", "abc"},
                  nullptr,
                  "--payment-price-credits must be greater than zero",
                  true},
        StackCase{"NaNPrice",
                  {"--payment-price-credits", "NaN"},
                  nullptr,
                  "--payment-price-credits must be greater than zero",
                  true},
        StackCase{"InfinitePrice",
                  {"--payment-price-credits", "1e400"},
                  nullptr,
                  "--payment-price-credits must be greater than zero",
                  true},
        StackCase{"DatabaseCheckedBeforeAuth",
                  {"--database", "x", "--auth", "y"},
                  nullptr,
                  "--database must be sqlite or postgres",
                  true},
        StackCase{"AuthCheckedBeforePayment",
                  {"--auth", "y", "--with-payment"},
                  nullptr,
                  "--auth must be lazy, optional, orvanta, required, or none",
                  true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(DeployAuthModes, ValidWordsAndTheGateTest) {
  // These are the 15 mode words, plus one with spaces and capitals to show the trimming and
  // lower-casing.
  for (const char* word : {"gate", "lazy", "force", "oauth", "forced", "manual", "public",
                           "optional", "required", "auth_gate", "orvanta", "protect_all",
                           "login_button", "orvanta_oauth", "public_with_login", " LAZY "}) {
    EXPECT_TRUE(validDeployAuthMode(word)) << word;
  }
  // "none" and "false" are not modes, even though --auth accepts them to remove auth.
  for (const char* word : {"none", "false", "", "gated"}) EXPECT_FALSE(validDeployAuthMode(word));
  for (const char* word :
       {"lazy", "manual", "public", "optional", "login_button", "public_with_login", " Lazy"}) {
    EXPECT_FALSE(deployAuthModeRequiresGate(word)) << word;
  }
  // The empty word and unknown words require a gate, so gating is the default for anything not on
  // the open list.
  for (const char* word : {"gate", "required", "orvanta", "", "none", "anything"}) {
    EXPECT_TRUE(deployAuthModeRequiresGate(word)) << word;
  }
}

TEST(DeployAuthRequiredForStack, RequiredMemberThenTheMode) {
  // The cases trace the order. A boolean required wins. A text required is read as a boolean, so "
  // TRUE " and "t" give true and "0" gives false, while "yes" gives false even with mode required.
  // A number or null falls through to the mode word, taken from mode, else protection, else
  // auth_mode. An empty object and null give false, but an object with members and no mode word,
  // such as only a provider, counts as gated.
  const std::pair<const char*, bool> cases[] = {
      {"{}", false},
      {"null", false},
      {R"({"required":true,"mode":"lazy"})", true},
      {R"({"required":false})", false},
      {R"({"required":" TRUE "})", true},
      {R"({"required":"t"})", true},
      {R"({"required":"0"})", false},
      {R"({"required":"yes","mode":"required"})", false},
      {R"({"required":1,"mode":"lazy"})", false},
      {R"({"required":1,"mode":"gate"})", true},
      {R"({"required":null,"protection":"optional"})", false},
      {R"({"mode":"  ","protection":"lazy"})", false},
      {R"({"auth_mode":"MANUAL"})", false},
      {R"({"mode":"none"})", true},
      {R"({"provider":"orvanta"})", true},
  };
  for (const auto& [auth, required] : cases) {
    EXPECT_EQ(deployAuthRequiredForStack(parsed(auth)), required) << auth;
  }
}

}  // namespace
}  // namespace orvanta::cli
