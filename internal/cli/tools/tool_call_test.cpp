// tool call against the fake platform: output modes, input flags, image
// uploads and the refusal of local media paths.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "internal/cli/tools/files.h"
#include "internal/cli/tools/tool.h"
#include "internal/testsupport/command_fixture.h"

namespace orvanta::cli {
namespace {

using testing::FakeReply;

// A capability without wait support.
const char* searchTool = R"({"data":{"id":"web.search","execution":{"type":"capability"}}})";
// The reply to invoking web.search, which is already final.
const char* searchReply = R"({"data":{"status":"done","items":[1]}})";
// Text mode is expected to show web.search's whole reply, re-indented by two spaces.
const char* searchReindented =
    "{\n  \"data\": {\n    \"status\": \"done\",\n    \"items\": [\n      1\n    ]\n  }\n}\n";
// The invocation path for web.search.
const char* searchInvoke = "/v1/capabilities/web.search/invoke";

// A capability whose job is polled at /v1/media/{job_id}.
const char* mediaTool = R"({"data":{"id":"media.make","execution":{"type":"capability"},
  "wait":{"supported":true,"poll_path":"/v1/media/{job_id}","id_paths":["data.id"],
  "status_path":"data.status","pending_statuses":["queued"],
  "terminal_statuses":["succeeded","failed"],"failure_statuses":["failed"]}}})";
// The invoke reply and first poll reply of media.make, with job m1 still queued.
const char* mediaQueued = R"({"data":{"id":"m1","status":"queued"}})";
// A status listed in terminal_statuses, so waiting ends with success.
const char* mediaDone = R"({"data":{"id":"m1","status":"succeeded","url":"https://x"}})";
// A status that is both terminal and in failure_statuses, so waiting ends with an error.
const char* mediaFailed = R"({"data":{"id":"m1","status":"failed"}})";

// The event lines that --wait --json prints for web.search, which lacks wait support: started and
// request, with no poll.
const std::string searchStarted =
    R"({"event":"started","tool_id":"web.search","meta":{"wait":true}})"
    "\n"
    R"({"event":"request","tool_id":"web.search","meta":{"method":"POST","path":"/v1/capabilities/web.search/invoke"}})"
    "\n";
// The event lines of media.make up to its first poll, which reports the queued job.
const std::string mediaStarted =
    R"({"event":"started","tool_id":"media.make","meta":{"wait":true}})"
    "\n"
    R"({"event":"request","tool_id":"media.make","meta":{"method":"POST","path":"/v1/capabilities/media.make/invoke"}})"
    "\n"
    R"({"event":"poll","tool_id":"media.make","id":"m1","status":"queued","data":{"id":"m1","status":"queued"}})"
    "\n";

// How /v1/media/m1 is scripted. none leaves it unscripted. succeeds and fails answer queued and
// then the terminal reply. pends always answers queued, and pollFails answers 503.
enum class job { none, succeeds, fails, pends, pollFails };

// One output case: the tool, the poll script, the extra flags after the tool id, the expected
// stdout and stderr, and the returned error message, which is empty on success.
struct OutputCase {
  const char* name;
  const char* toolID;
  job outcome;
  Words flags;
  std::string out;
  std::string err;
  std::string error;
};

// Failure output prints only the case name.
void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

// A fixture that scripts the fake platform and calls the command through the tool command group.
class ToolCallTest : public testing::CommandTest {
 protected:
  // The tool's record and the reply to its invocation: web.search answers
  // at once, media.make with a queued job.
  void scriptTool(const std::string& toolID) {
    // Only media.make gets the waitable descriptor and the queued reply.
    const bool media = toolID == "media.make";
    platform.on("GET", "/v1/tools/" + toolID, FakeReply(200, media ? mediaTool : searchTool));
    platform.on("POST", "/v1/capabilities/" + toolID + "/invoke",
                FakeReply(200, media ? mediaQueued : searchReply));
  }

  // The words go through the group, so the first word must be a verb such as "call".
  Status call(Words words) { return tools(ctx, words, tables); }

  // The renderers of this folder; no reply masks.
  const toolResultTables tables = builtInToolResultTables();

  // Each request as "METHOD target", in the order they were made.
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& r : platform.requests()) out.push_back(r.method + " " + r.target);
    return out;
  }
  // The body of the most recent request, which needs at least one request to have been made.
  std::string lastBody() const { return platform.requests().back().body; }

  // Writes into the fixture's directory in binary mode, so the content stays byte-exact.
  std::string writeFile(const std::string& name, const std::string& content) const {
    std::string path = dir / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
};

class ToolCallOutputTest : public ToolCallTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(ToolCallOutputTest, PrintsWhatTheFlagsChoose) {
  const OutputCase& c = GetParam();
  scriptTool(c.toolID);
  // Two replies queued on one route are served one after the other.
  if (c.outcome == job::succeeds || c.outcome == job::fails) {
    platform.on("GET", "/v1/media/m1",
                {FakeReply(200, mediaQueued),
                 FakeReply(200, c.outcome == job::succeeds ? mediaDone : mediaFailed)});
  } else if (c.outcome == job::pends) {
    platform.on("GET", "/v1/media/m1", FakeReply(200, mediaQueued));
  } else if (c.outcome == job::pollFails) {
    platform.on("GET", "/v1/media/m1", FakeReply(503, "later"));
  }
  // The case's flags come after the verb and the tool id.
  Words words = {"call", c.toolID};
  words.insert(words.end(), c.flags.begin(), c.flags.end());
  Status status = call(words);
  // A success is compared as an empty message.
  EXPECT_EQ(status ? "" : status.error().message(), c.error);
  EXPECT_EQ(out(), c.out);
  EXPECT_EQ(err(), c.err);
}

// The JSON envelope sorts the data members ("items" before "status") and adds the execution type
// as meta.
const std::string searchEnvelope =
    R"({"ok":true,"tool_id":"web.search","status":"done","data":{"items":[1],"status":"done"},)"
    R"("meta":{"execution_type":"capability"}})"
    "\n";
// The error for --wait on a tool without wait support. The call is still made, and its reply is
// still printed in the chosen mode.
const std::string noWait = R"(tool "web.search" does not support --wait)";
// The progress line written to stderr for each queued poll when waiting without --json.
const std::string progress = "tarvel: job m1 is queued\n";
// The succeeded reply as text mode shows it.
const std::string mediaDoneReindented =
    "{\n  \"data\": {\n    \"id\": \"m1\",\n    \"status\": \"succeeded\",\n"
    "    \"url\": \"https://x\"\n  }\n}\n";

// Raw output wins over the envelope whenever a reply exists. With --wait and --json only event
// lines appear, and --raw adds the final reply after them. A failed or timed-out wait still prints
// its last reply in text and raw modes. With a 1s timeout and a 2s interval, the text case shows
// one progress line. FailedPollText prints the queued invoke reply because no poll succeeded.
INSTANTIATE_TEST_SUITE_P(
    Modes, ToolCallOutputTest,
    ::testing::Values(
        OutputCase{"Text", "web.search", job::none, {}, searchReindented, "", ""},
        OutputCase{"Json", "web.search", job::none, {"--json"}, searchEnvelope, "", ""},
        OutputCase{
            "Raw", "web.search", job::none, {"--raw"}, std::string(searchReply) + "\n", "", ""},
        OutputCase{"RawBeatsJson",
                   "web.search",
                   job::none,
                   {"--json", "--raw"},
                   std::string(searchReply) + "\n",
                   "",
                   ""},
        OutputCase{
            "NoWaitSupportText", "web.search", job::none, {"--wait"}, searchReindented, "", noWait},
        OutputCase{"NoWaitSupportJson",
                   "web.search",
                   job::none,
                   {"--wait", "--json"},
                   searchStarted,
                   "",
                   noWait},
        OutputCase{"NoWaitSupportRaw",
                   "web.search",
                   job::none,
                   {"--raw", "--wait"},
                   std::string(searchReply) + "\n",
                   "",
                   noWait},
        OutputCase{"NoWaitSupportJsonRaw",
                   "web.search",
                   job::none,
                   {"--wait", "--json", "--raw"},
                   searchStarted + searchReply + "\n",
                   "",
                   noWait},
        OutputCase{
            "WaitText", "media.make", job::succeeds, {"--wait"}, mediaDoneReindented, progress, ""},
        OutputCase{
            "WaitJson",
            "media.make",
            job::succeeds,
            {"--wait", "--json"},
            mediaStarted +
                R"({"event":"completed","tool_id":"media.make","id":"m1","status":"succeeded","data":{"id":"m1","status":"succeeded","url":"https://x"}})"
                "\n",
            "",
            ""},
        OutputCase{
            "WaitJsonRaw",
            "media.make",
            job::succeeds,
            {"--json", "--wait", "--raw"},
            mediaStarted +
                R"({"event":"completed","tool_id":"media.make","id":"m1","status":"succeeded","data":{"id":"m1","status":"succeeded","url":"https://x"}})"
                "\n" +
                mediaDone + "\n",
            "",
            ""},
        OutputCase{"WaitRaw",
                   "media.make",
                   job::succeeds,
                   {"--wait", "--raw"},
                   std::string(mediaDone) + "\n",
                   progress,
                   ""},
        OutputCase{"FailedWaitText",
                   "media.make",
                   job::fails,
                   {"--wait"},
                   "{\n  \"data\": {\n    \"id\": \"m1\",\n    \"status\": \"failed\"\n  }\n}\n",
                   progress,
                   "tool job m1 failed"},
        OutputCase{
            "FailedWaitJson",
            "media.make",
            job::fails,
            {"--wait", "--json"},
            mediaStarted +
                R"({"event":"failed","tool_id":"media.make","id":"m1","status":"failed","data":{"id":"m1","status":"failed"},"error":"tool job failed"})"
                "\n",
            "",
            "tool job m1 failed"},
        OutputCase{"FailedWaitRaw",
                   "media.make",
                   job::fails,
                   {"--wait", "--raw"},
                   std::string(mediaFailed) + "\n",
                   progress,
                   "tool job m1 failed"},
        OutputCase{"TimedOutWaitText",
                   "media.make",
                   job::pends,
                   {"--wait", "--timeout", "1s", "--interval=2s"},
                   "{\n  \"data\": {\n    \"id\": \"m1\",\n    \"status\": \"queued\"\n  }\n}\n",
                   progress,
                   "timed out waiting for m1"},
        OutputCase{
            "TimedOutWaitJson",
            "media.make",
            job::pends,
            {"--wait", "--json", "--timeout", "1s"},
            mediaStarted +
                R"({"event":"poll","tool_id":"media.make","id":"m1","status":"queued","data":{"id":"m1","status":"queued"}})"
                "\n"
                R"({"event":"timeout","tool_id":"media.make","id":"m1","status":"queued","data":{"id":"m1","status":"queued"}})"
                "\n",
            "",
            "timed out waiting for m1"},
        OutputCase{
            "FailedPollJson",
            "media.make",
            job::pollFails,
            {"--wait", "--json"},
            R"({"event":"started","tool_id":"media.make","meta":{"wait":true}})"
            "\n"
            R"({"event":"request","tool_id":"media.make","meta":{"method":"POST","path":"/v1/capabilities/media.make/invoke"}})"
            "\n"
            R"({"event":"failed","tool_id":"media.make","id":"m1","error":"request failed with status 503: later"})"
            "\n",
            "",
            "request failed with status 503: later"},
        OutputCase{"FailedPollText",
                   "media.make",
                   job::pollFails,
                   {"--wait"},
                   "{\n  \"data\": {\n    \"id\": \"m1\",\n    \"status\": \"queued\"\n  }\n}\n",
                   "",
                   "request failed with status 503: later"},
        OutputCase{
            "WaitableWithoutWait",
            "media.make",
            job::none,
            {"--json"},
            R"({"ok":true,"tool_id":"media.make","status":"queued","data":{"id":"m1","status":"queued"},"meta":{"execution_type":"capability"}})"
            "\n",
            "",
            ""}),
    [](const auto& test) { return std::string(test.param.name); });

// Waiting with --json flushes each event line as soon as it is written.
TEST_F(ToolCallTest, EventLinesAreFlushedAsTheyHappen) {
  scriptTool("media.make");
  platform.on("GET", "/v1/media/m1", {FakeReply(200, mediaQueued), FakeReply(200, mediaDone)});
  ASSERT_TRUE(call({"call", "media.make", "--wait", "--json"}));
  // Four flushes: started, request, the queued poll and completed.
  EXPECT_EQ(console.flushes(), 4);
}

// A 500 on invoke leaves no reply, so text, --json and --raw all print nothing.
TEST_F(ToolCallTest, ACallWithoutAReplyPrintsNothing) {
  platform.on("GET", "/v1/tools/web.search", FakeReply(200, searchTool));
  platform.on("POST", searchInvoke, FakeReply(500, "boom"));
  for (const Words& flags : {Words{}, Words{"--json"}, Words{"--raw"}}) {
    Words words = {"call", "web.search"};
    words.insert(words.end(), flags.begin(), flags.end());
    Status status = call(words);
    ASSERT_FALSE(status);
    // The error text carries the status code and the reply body.
    EXPECT_EQ(status.error().message(), "request failed with status 500: boom");
  }
  EXPECT_EQ(out(), "");
}

// Checks the invoke body for each way of giving input.
TEST_F(ToolCallTest, InputFromFlagsOrFile) {
  scriptTool("web.search");
  // Spaces around the JSON in the file are accepted.
  const std::string file = writeFile("input.json", R"( {"q":"from file","n":1} )");
  struct Case {
    Words flags;
    const char* body;
  };
  // Body members come out sorted ("n" before "q"), and --confirm adds a confirm member beside the
  // input.
  const Case cases[] = {
      {{}, R"({"input":{}})"},
      {{"--input", R"({"q":"x"})"}, R"({"input":{"q":"x"}})"},
      {{"--input=null"}, R"({"input":{}})"},
      {{"--input", "  "}, R"({"input":{}})"},
      {{"--input-file", file}, R"({"input":{"n":1,"q":"from file"}})"},
      {{"--input", "", "--input-file", file}, R"({"input":{"n":1,"q":"from file"}})"},
      {{"--confirm"}, R"({"confirm":true,"input":{}})"},
  };
  for (const Case& c : cases) {
    // Names the flags of a failing case.
    SCOPED_TRACE(::testing::PrintToString(c.flags));
    Words words = {"call", "web.search"};
    words.insert(words.end(), c.flags.begin(), c.flags.end());
    ASSERT_TRUE(call(words));
    EXPECT_EQ(lastBody(), c.body);
    EXPECT_EQ(platform.requests().back().target, searchInvoke);
  }
}

// Each input error must stop the call before any request is made and print nothing.
TEST_F(ToolCallTest, InputErrorsSendNothing) {
  const std::string list = writeFile("list.json", "[1]");
  const std::string fifo = dir / "fifo";
  // A named pipe, which the regular-file check refuses just as it refuses a directory.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string missing = dir / "missing.json";
  struct Case {
    Words flags;
    std::string error;
  };
  // Input that is not an object gets the --input wording, whether it was typed or read from a
  // file.
  const Case cases[] = {
      // Both flags fail before the file is read (it does not exist).
      {{"--input", "{}", "--input-file", missing}, "use either --input or --input-file, not both"},
      {{"--input", "[1]"}, "--input must be a JSON object"},
      {{"--input", "{broken"}, "--input must be a JSON object"},
      {{"--input", "5"}, "--input must be a JSON object"},
      {{"--input-file", list}, "--input must be a JSON object"},
      {{"--input-file", missing},
       "read --input-file: open " + missing + ": No such file or directory"},
      {{"--input-file", fifo}, "read --input-file: read " + fifo + ": not a regular file"},
      {{"--input-file", dir.path()},
       "read --input-file: read " + dir.path() + ": not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.flags));
    Words words = {"call", "web.search"};
    words.insert(words.end(), c.flags.begin(), c.flags.end());
    Status status = call(words);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), c.error);
  }
  // The lookup is never reached, so the platform sees no request.
  EXPECT_EQ(platform.requestCount(), 0u);
  EXPECT_EQ(out(), "");
}

// Local paths in urls or image_urls are refused, with advice, before the descriptor lookup.
TEST_F(ToolCallTest, LocalMediaPathsAreRefusedBeforeAnyRequest) {
  struct Case {
    const char* input;
    const char* error;
  };
  // Messages quote the value as given, spaces included, and shell-quote it for the hint, so a
  // single quote becomes '"'"'. A value that is not an array, or an array holding a non-string,
  // gets the member-specific type error.
  const Case cases[] = {
      {R"({"urls":["https://e/a.png","./cat's.png"]})",
       R"(urls contains local file path "./cat's.png"; use --image-file './cat'"'"'s.png' or upload the image to an HTTPS URL first)"},
      {R"({"urls":[" ~/a.png"]})",
       R"(urls contains local file path " ~/a.png"; use --image-file ' ~/a.png' or upload the image to an HTTPS URL first)"},
      {R"({"image_urls":["../a.png"]})",
       R"(image_urls contains local file path "../a.png"; use --image-file '../a.png' or upload the image to an HTTPS URL first)"},
      {R"({"urls":["/tmp/a.png"]})",
       R"(urls contains local file path "/tmp/a.png"; use --image-file '/tmp/a.png' or upload the image to an HTTPS URL first)"},
      {R"({"urls":"https://e/a.png"})", "urls must be an array of strings"},
      {R"({"image_urls":[1]})", "image_urls must be an array of strings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Status status = call({"call", "web.search", "--input", c.input});
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), c.error);
  }
  // No tool is scripted, so any request would show up here.
  EXPECT_EQ(platform.requestCount(), 0u);
}

// Remote URLs, data URLs, bare names, a drive path and an empty string are not local paths.
TEST_F(ToolCallTest, RemoteAndBareMediaValuesAreSentUnchanged) {
  scriptTool("web.search");
  const char* input =
      R"({"urls":["https://e/a.png","http://e/b","data:image/png;base64,AA","cat.png","C:\\x.png",""]})";
  ASSERT_TRUE(call({"call", "web.search", "--input", input}));
  // The input reaches the invoke body unchanged.
  EXPECT_EQ(lastBody(), std::string(R"({"input":)") + input + "}");
}

TEST(LocalPathTest, ShouldTreatAsLocalPath) {
  const std::pair<const char*, bool> cases[] = {
      {"/abs", true},       {"./rel", true},         {"../up", true},    {"~/home", true},
      {"~", true},          {"  ./padded  ", true},  {"", false},        {"   ", false},
      {"https://x", false}, {"http://x", false},     {"data:x", false},  {"HTTPS://x", false},
      {"file.png", false},  {"C:\\file.png", false}, {".hidden", false},
  };
  // The text after << shows which case failed.
  for (const auto& [text, local] : cases) EXPECT_EQ(shouldTreatAsLocalPath(text), local) << text;
}

// Upload reply number n, which must be 0 or 1, each with its own URL.
const char* uploadReply(int n) {
  static const std::string replies[] = {
      R"({"success":true,"data":{"url":"https://u/1"}})",
      R"({"success":true,"data":{"url":"https://u/2"}})",
  };
  return replies[n].c_str();
}

// Both flag forms are read, in the order given.
TEST_F(ToolCallTest, ImageFilesAreUploadedInOrderAndAppended) {
  scriptTool("web.search");
  const std::string a = writeFile("a.png", "A");
  const std::string b = writeFile("b.png", "B");
  platform.on("POST", "/v1/files",
              {FakeReply(200, uploadReply(0)), FakeReply(200, uploadReply(1))});
  ASSERT_TRUE(call({"call", "web.search", "--image-file", a, "--input",
                    R"({"image_urls":["https://e/0.png"],"prompt":"p"})", "--image-file=" + b}));
  // The uploads come first, then the lookup, then the invocation.
  EXPECT_EQ(targets(), (std::vector<std::string>{"POST /v1/files", "POST /v1/files",
                                                 "GET /v1/tools/web.search",
                                                 std::string("POST ") + searchInvoke}));
  auto requests = platform.requests();
  // Each upload is a multipart body with the file's base name and an image_input field.
  EXPECT_NE(requests[0].body.find("filename=\"a.png\""), std::string::npos);
  EXPECT_NE(requests[1].body.find("filename=\"b.png\""), std::string::npos);
  EXPECT_NE(requests[0].body.find("image_input"), std::string::npos);
  // The upload URLs follow the existing image_urls entry, all merged under urls, and image_urls is
  // removed.
  EXPECT_EQ(lastBody(),
            R"({"input":{"prompt":"p","urls":["https://e/0.png","https://u/1","https://u/2"]}})");
}

// An upload made before a failed lookup is not undone.
TEST_F(ToolCallTest, UploadsHappenBeforeTheLookup) {
  const std::string a = writeFile("a.png", "A");
  platform.on("POST", "/v1/files", FakeReply(200, uploadReply(0)));
  platform.on("GET", "/v1/tools", FakeReply(200, R"({"data":[]})"));
  Status status = call({"call", "no.such.tool", "--image-file", a});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), R"(tool "no.such.tool" not found)");
  // After the lookup by id fails, the whole catalog is fetched, and an empty catalog gives the
  // not-found error.
  EXPECT_EQ(targets(), (std::vector<std::string>{"POST /v1/files", "GET /v1/tools/no.such.tool",
                                                 "GET /v1/tools"}));
}

class ImageUploadTest : public ToolCallTest {};

// A failed upload stops the remaining uploads and leaves the input as it was.
TEST_F(ImageUploadTest, AFailedUploadLeavesTheInputUnchangedAndStops) {
  const std::string a = writeFile("a.png", "A");
  const std::string b = writeFile("b.png", "B");
  const std::string c = writeFile("c.png", "C");
  // The second upload answers with success false.
  platform.on("POST", "/v1/files",
              {FakeReply(200, uploadReply(0)), FakeReply(200, R"({"success":false})")});
  JSON input = *parseJSON(R"({"urls":["https://e/0.png"]})");
  Words flags = {"--image-file", a, "--image-file", b, "--image-file", c};
  Status status = appendUploadedImageFiles(ctx, flags, input);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "file upload failed");
  // c.png is never uploaded.
  EXPECT_EQ(platform.requestCount(), 2u);
  EXPECT_EQ(input, *parseJSON(R"({"urls":["https://e/0.png"]})"));
}

// The URL members are validated only when there is a file to upload.
TEST_F(ImageUploadTest, MalformedURLsFailOnlyWhenImagesAreGiven) {
  const std::string a = writeFile("a.png", "A");
  JSON input = *parseJSON(R"({"urls":"https://e/0.png","image_urls":[1]})");
  const JSON original = input;
  // "--image-file" with no value uploads nothing and leaves the input untouched.
  ASSERT_TRUE(appendUploadedImageFiles(ctx, Words{"--image-file"}, input));
  EXPECT_EQ(input, original);
  Status status = appendUploadedImageFiles(ctx, Words{"--image-file", a}, input);
  ASSERT_FALSE(status);
  // urls is checked first, and the error wording comes from stringSliceFromAny whichever member
  // failed.
  EXPECT_EQ(status.error().message(), "urls must be an array");
  input = *parseJSON(R"({"image_urls":["x",null]})");
  status = appendUploadedImageFiles(ctx, Words{"--image-file", a}, input);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "urls must contain strings");
  // Validation happens before any upload.
  EXPECT_EQ(platform.requestCount(), 0u);
}

// A null urls still counts as present, so image_urls is dropped rather than merged.
TEST_F(ImageUploadTest, URLsTakePrecedenceOverImageURLs) {
  const std::string a = writeFile("a.png", "A");
  platform.on("POST", "/v1/files", FakeReply(200, uploadReply(0)));
  JSON input = *parseJSON(R"({"urls":null,"image_urls":["https://dropped"]})");
  ASSERT_TRUE(appendUploadedImageFiles(ctx, Words{"--image-file", a}, input));
  // Only the uploaded URL remains.
  EXPECT_EQ(input, *parseJSON(R"({"urls":["https://u/1"]})"));
}

// Null gives an empty list and items keep their spaces. An array holding a non-string item, or a
// value that is not an array, gives an error.
TEST(StringSliceTest, StringSliceFromAny) {
  EXPECT_EQ(*stringSliceFromAny(JSON()), std::vector<std::string>{});
  EXPECT_EQ(*stringSliceFromAny(*parseJSON(R"(["a"," b"])")),
            (std::vector<std::string>{"a", " b"}));
  EXPECT_EQ(stringSliceFromAny(*parseJSON(R"(["a",{}])")).error().message(),
            "urls must contain strings");
  EXPECT_EQ(stringSliceFromAny(*parseJSON(R"({"a":1})")).error().message(),
            "urls must be an array");
}

}  // namespace
}  // namespace orvanta::cli
