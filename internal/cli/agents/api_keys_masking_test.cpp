// The keys of the Supabase API keys tool stay masked on every path that
// prints a call of it: tool call, call, invoke and supabase api-keys, in
// every output mode and in the error line of a failed request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/testsupport/command_fixture.h"

namespace orvanta::cli {
namespace {

using testing::FakeReply;

// Every test scripts the platform under this id. The last test uses another id, so it can show
// that masking is tied to this tool and not to the shape of a reply.
const std::string toolID = "supabase.project.api_keys";
const std::string invokePath = "/v1/capabilities/" + toolID + "/invoke";
// The tests look for its tail, "anon-secret", in stdout and stderr, so that any leak of the full
// value is caught.
const std::string secret = "eyJhbGciOiJIUzI1NiJ9.anon-secret";
// Two keys: a long one under "api_key" and a five-character one under "Key". The reply also holds
// the job id k1, which the wait descriptor's id_paths points at.
const std::string reply = R"({"data":{"keys":[{"name":"anon","api_key":")" + secret +
                          R"("},{"Key":"short"}],"job":{"id":"k1"}}})";
// The long key keeps its first six and last four characters, and "short" is starred out whole.
// Object members come out in sorted order, so these expectations depend on the reply being parsed
// and written again.
const std::string masked =
    R"({"data":{"job":{"id":"k1"},"keys":[{"api_key":"eyJhbG...cret","name":"anon"},{"Key":"*****"}]}})";
// Only the "data" member, which is what the envelope and the completed event carry.
const std::string maskedData =
    R"({"job":{"id":"k1"},"keys":[{"api_key":"eyJhbG...cret","name":"anon"},{"Key":"*****"}]})";
// Plain invoke with no flags prints the masked reply with two-space indentation and a final
// newline.
const std::string maskedReindented =
    "{\n  \"data\": {\n    \"job\": {\n      \"id\": \"k1\"\n    },\n    \"keys\": [\n      {\n"
    "        \"api_key\": \"eyJhbG...cret\",\n        \"name\": \"anon\"\n      },\n      {\n"
    "        \"Key\": \"*****\"\n      }\n    ]\n  }\n}\n";

class APIKeysMaskingTest : public testing::CommandTest {
 protected:
  // The descriptor, with wait support when asked, and the call's reply; with
  // wait support a poll answers the same reply.
  void onTool(const std::string& body, bool waits = false) {
    // The descriptor is scripted first so the call can resolve the tool as a capability before it
    // posts to invokePath.
    onDescriptor(waits);
    platform.on("POST", invokePath, FakeReply(200, body));
    // This path matches the descriptor's poll_path with {job_id} filled from data.job.id of the
    // reply, which is k1.
    if (waits) platform.on("GET", "/v1/keys/k1", FakeReply(200, body));
  }
  // The descriptor alone, for a test that scripts the call's replies itself.
  void onDescriptor(bool waits = false) {
    // This text is spliced in after the execution member of the descriptor's data object, which is
    // why it starts with a comma.
    std::string wait = waits ? R"(,"wait":{"supported":true,"poll_path":"/v1/keys/{job_id}",)"
                               R"("id_paths":["data.job.id"],"result_paths":["data.keys"]})"
                             : "";
    platform.on("GET", "/v1/tools/" + toolID,
                FakeReply(200, R"({"data":{"id":")" + toolID +
                                   R"(","execution":{"type":"capability"})" + wait + "}}"));
  }
};

TEST_F(APIKeysMaskingTest, EveryOutputOfACallIsMasked) {
  // A JSON call prints a single envelope line: ok, the tool id, the masked data and the execution
  // type.
  const std::string envelope = R"({"ok":true,"tool_id":")" + toolID + R"(","data":)" + maskedData +
                               R"(,"meta":{"execution_type":"capability"}})" + "\n";
  // With --wait --json, three event lines are written: started, request (method and path only) and
  // completed with the masked data. None of them carries the unmasked reply.
  const std::string events =
      R"({"event":"started","tool_id":")" + toolID + R"(","meta":{"wait":true}})" + "\n" +
      R"({"event":"request","tool_id":")" + toolID + R"(","meta":{"method":"POST","path":")" +
      invokePath + R"("}})" + "\n" + R"({"event":"completed","tool_id":")" + toolID +
      R"(","id":"k1","data":)" + maskedData + "}\n";
  // words is the command line, waits chooses the wait descriptor and poll reply, and out is the
  // exact stdout expected.
  struct Case {
    std::vector<std::string> words;
    bool waits;
    std::string out;
  } cases[] = {
      {{"tool", "call", toolID, "--json"}, false, envelope},
      {{"tool", "call", toolID, "--raw"}, false, masked + "\n"},
      {{"tool", "call", toolID, "--json", "--raw"}, false, masked + "\n"},
      {{"tool", "call", toolID, "--wait", "--json"}, true, events},
      {{"tool", "call", toolID, "--wait", "--json", "--raw"}, true, events + masked + "\n"},
      {{"call", toolID, "--json"}, false, envelope},
      {{"call", toolID, "--raw"}, false, masked + "\n"},
      {{"invoke", toolID}, false, maskedReindented},
      {{"invoke", toolID, "--json"}, false, masked + "\n"},
      {{"invoke", toolID, "--wait", "--json"}, true, masked + "\n"},
  };
  // Each case scripts the descriptor and replies again before it runs, so the cases do not depend
  // on one another.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    onTool(reply, c.waits);
    auto outcome = runCommand(c.words);
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.stderrText;
    EXPECT_EQ(outcome.stdoutText, c.out);
    // Even when stdout is right, no diagnostic on stderr may carry the key.
    EXPECT_EQ(outcome.stderrText.find("anon-secret"), std::string::npos);
  }
}

TEST_F(APIKeysMaskingTest, TheTextTableShowsMaskedValues) {
  // When data is a list of key records, the text mode prints a NAME/KEY table of masked values
  // followed by the redaction note.
  onTool(R"({"data":[{"name":"anon","api_key":")" + secret + R"("}]})");
  auto outcome = runCommand({"tool", "call", toolID});
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.stdoutText,
            "NAME               KEY\n"
            "anon               eyJhbG...cret\n"
            "Values are redacted by default, including --json. Use --reveal only when you "
            "intentionally need full key values.\n");
}

TEST_F(APIKeysMaskingTest, RepliesThatCannotBeMaskedAreRefusedUnprinted) {
  const std::string refusal =
      "orvanta: refusing to print unredacted Supabase API keys; use --reveal only when you "
      "intentionally need full key values\n";
  // The body is not JSON, so its fields cannot be masked one by one. Every path must refuse, with
  // exit status 1, empty stdout and only the refusal on stderr.
  onTool("api_key=" + secret);
  for (std::vector<std::string> words : std::vector<std::vector<std::string>>{
           {"tool", "call", toolID},
           {"tool", "call", toolID, "--json"},
           {"tool", "call", toolID, "--raw"},
           {"call", toolID, "--json"},
           {"invoke", toolID},
           {"invoke", toolID, "--json"},
       }) {
    SCOPED_TRACE(::testing::PrintToString(words));
    auto outcome = runCommand(words);
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.stdoutText, "");
    EXPECT_EQ(outcome.stderrText, refusal);
  }
  // The event lines end with the refusal, without the reply.
  auto events = runCommand({"tool", "call", toolID, "--wait", "--json"});
  EXPECT_EQ(events.exitStatus, 1);
  EXPECT_EQ(events.stdoutText.find("anon-secret"), std::string::npos);
  // The stream must still end with a failed event, so a reader of the events learns that the call
  // did not succeed.
  EXPECT_NE(events.stdoutText.find(R"("event":"failed")"), std::string::npos);
}

// The tool's error replies: masked in the error line, or left out of it.
const std::string errorReply =
    R"({"error":"upstream","api_key":")" + secret + R"(","nested":[{"Key":"short"}]})";
// Members are sorted and the nested "Key" is starred, which shows that masking reaches into
// arrays.
const std::string maskedErrorReply =
    R"({"api_key":"eyJhbG...cret","error":"upstream","nested":[{"Key":"*****"}]})";
// Shown in place of an error body that is not JSON and so cannot be masked.
const std::string withheld = "(reply body withheld: it may hold API keys)";

TEST_F(APIKeysMaskingTest, ErrorRepliesAreMaskedInTheErrorLine) {
  const std::vector<std::vector<std::string>> paths = {
      {"tool", "call", toolID},
      {"tool", "call", toolID, "--json"},
      {"tool", "call", toolID, "--wait", "--json"},
      {"call", toolID, "--json"},
      {"invoke", toolID},
      {"invoke", toolID, "--wait", "--json"},
      {"supabase", "api-keys", "get", "--project-ref", "r"},
      {"supabase", "api-keys", "get", "--project-ref", "r", "--json"},
  };
  // sent is the 500 body and shown is what follows the status in the error line. Surrounding
  // whitespace is trimmed before masking, a body that is not JSON is withheld, and an empty body
  // leaves nothing after the colon and space.
  struct Body {
    std::string sent;
    std::string shown;  // after "request failed with status 500: "
  } bodies[] = {
      {errorReply, maskedErrorReply},
      {"  " + errorReply + "\n", maskedErrorReply},
      {"upstream api_key=" + secret, withheld},
      {"", ""},
  };
  for (const Body& body : bodies) {
    for (const std::vector<std::string>& words : paths) {
      SCOPED_TRACE(::testing::PrintToString(words) + " " + body.sent);
      onDescriptor();
      // The descriptor succeeds and only the invoke fails. This includes the supabase api-keys
      // paths, which are expected to reach the same invokePath.
      platform.on("POST", invokePath, FakeReply(500, body.sent));
      auto outcome = runCommand(words);
      EXPECT_EQ(outcome.exitStatus, 1);
      EXPECT_EQ(outcome.stderrText,
                "orvanta: request failed with status 500: " + body.shown + "\n");
      EXPECT_EQ(outcome.stdoutText.find("anon-secret"), std::string::npos);
    }
  }
}

TEST_F(APIKeysMaskingTest, AFailedPollIsMaskedToo) {
  for (const std::string& poll : {errorReply, std::string("api_key=") + secret}) {
    SCOPED_TRACE(poll);
    onDescriptor(true);
    // The invoke itself succeeds, so only the poll reply can carry the key to the error line.
    platform.on("POST", invokePath, FakeReply(200, reply));
    platform.on("GET", "/v1/keys/k1", FakeReply(503, poll));
    auto outcome = runCommand({"tool", "call", toolID, "--wait", "--json"});
    EXPECT_EQ(outcome.exitStatus, 1);
    // The same rule as for invoke errors: a JSON body is masked and any other body is withheld.
    EXPECT_EQ(outcome.stderrText, "orvanta: request failed with status 503: " +
                                      (poll == errorReply ? maskedErrorReply : withheld) + "\n");
    EXPECT_NE(outcome.stdoutText.find(R"("event":"failed")"), std::string::npos);
    EXPECT_EQ(outcome.stdoutText.find("anon-secret"), std::string::npos);
  }
}

TEST_F(APIKeysMaskingTest, RevealShowsTheErrorReplyWhole) {
  onDescriptor();
  platform.on("POST", invokePath, FakeReply(500, errorReply));
  auto outcome = runCommand({"supabase", "api-keys", "get", "--project-ref", "r", "--reveal"});
  EXPECT_EQ(outcome.exitStatus, 1);
  // With --reveal the body is printed exactly as sent, with its members unsorted and the key
  // whole.
  EXPECT_EQ(outcome.stderrText, "orvanta: request failed with status 500: " + errorReply + "\n");
}

TEST_F(APIKeysMaskingTest, OtherToolsPrintTheirRepliesUnchanged) {
  platform.on("GET", "/v1/tools/other.keys",
              FakeReply(200, R"({"data":{"id":"other.keys","execution":{"type":"capability"}}})"));
  platform.on("POST", "/v1/capabilities/other.keys/invoke", FakeReply(200, reply));
  auto outcome = runCommand({"tool", "call", "other.keys", "--raw"});
  // The same reply comes back byte for byte, unmasked and in its original member order.
  EXPECT_EQ(outcome.stdoutText, reply + "\n");
  platform.on("POST", "/v1/capabilities/other.keys/invoke", FakeReply(500, "api_key=" + secret));
  auto failed = runCommand({"tool", "call", "other.keys"});
  // A failed call of another tool prints its body that is not JSON in full, with nothing withheld.
  EXPECT_EQ(failed.stderrText, "orvanta: request failed with status 500: api_key=" + secret + "\n");
}

}  // namespace
}  // namespace orvanta::cli
