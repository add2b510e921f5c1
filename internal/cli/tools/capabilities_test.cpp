// The capabilities and invoke commands through the dispatcher, against the in-memory platform.
#include "internal/cli/tools/capabilities.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/cli/tools/invoke.h"
#include "internal/support/console.h"
#include "internal/testsupport/cli_runner.h"
#include "internal/testsupport/command_fixture.h"
#include "internal/testsupport/fake_platform.h"

namespace orvanta::cli {
namespace {

using testing::CLIOutcome;
using ::testing::ElementsAre;
using testing::FakeReply;

// Covers each case the list path handles: type "capability", an empty type, type "http"
// (excluded), and no execution object with a blank kind (grouped as CAPABILITIES). The tags are in
// mixed case.
const char* toolCatalog = R"({"data":[
  {"id":"web.search","name":"Web search","kind":"invoke","provider":"tarvel",
   "pricing":"1 credit","tags":["web","Search"],"execution":{"type":"capability"}},
  {"id":"cloudflare.worker","name":"A very long capability name that runs past the column",
   "kind":"provision","provider":"cloudflare","pricing":"5 credits","execution":{"type":""}},
  {"id":"items.get","name":"Items","kind":"invoke","provider":"tarvel",
   "execution":{"type":"http","method":"GET","path":"/v1/items"}},
  {"id":"misc.tool","name":"Misc","kind":" ","provider":"x"}
]})";

// A one-record reply from the old endpoint, used as the fallback source.
const char* capabilityList =
    R"({"data":[{"id":"old.one","name":"Old","kind":"invoke","provider":"p","pricing":"free"}]})";

// The footer starts with a blank line separating it from the last group.
const char* listFooter =
    "\n"
    "Filters: --provider <name> --kind <invoke|provision> --tag <tag> --query <text>\n"
    "Details: orvanta capabilities show <capability-id>\n";

// The column header as padded by the list rows: ID to 32 columns, PROVIDER to 14, NAME to 36.
const char* listHeader =
    "  ID                               PROVIDER       NAME                                 "
    "PRICE\n";

class CapabilitiesCommand : public testing::CommandTest {
 protected:
  // Set in the fixture, so every test here runs with it.
  CapabilitiesCommand() { env.set("TARVEL_API_KEY", "key_test"); }

  // The tool catalog and the old capabilities endpoint.
  void scriptCatalog() { platform.on("GET", "/v1/tools", FakeReply(200, toolCatalog)); }
  void scriptCapabilityList() {
    platform.on("GET", "/v1/capabilities", FakeReply(200, capabilityList));
  }

  // The request log as "METHOD target" strings, used to assert both the order and the count of
  // calls.
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& r : platform.requests()) out.push_back(r.method + " " + r.target);
    return out;
  }
};

// Groups follow the catalog's first-seen kind order, items.get is missing, and the long name is
// cut with "...". Only the catalog is requested.
TEST_F(CapabilitiesCommand, ListShowsTheCapabilityViewGroupedByKind) {
  scriptCatalog();
  CLIOutcome out = runCommand({"capabilities", "list"});
  ASSERT_EQ(out.exitStatus, 0) << out.stderrText;
  EXPECT_EQ(out.stdoutText,
            std::string("INVOKE\n") + listHeader +
                "  web.search                       tarvel         Web search                     "
                "      1 credit\n"
                "\n"
                "PROVISION\n" +
                listHeader +
                "  cloudflare.worker                cloudflare     A very long capability name "
                "that...  5 credits\n"
                "\n"
                "CAPABILITIES\n" +
                listHeader +
                "  misc.tool                        x              Misc                           "
                "      \n" +
                listFooter);
  // Only the catalog is requested; the old endpoint is never reached on success.
  EXPECT_THAT(targets(), ElementsAre("GET /v1/tools"));
}

TEST_F(CapabilitiesCommand, FiltersMatchRegardlessOfLetterCase) {
  scriptCatalog();
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> ids;
  };
  // Each case shows one rule. --provider CloudFlare and --kind provision match after lower-casing.
  // Tag "Search" matches "search". -q CREDITS finds "5 credits" but not "1 credit". The last case
  // combines a search query with a kind.
  const Case cases[] = {
      {{"capabilities", "list", "--provider", "CloudFlare"}, {"cloudflare.worker"}},
      {{"capabilities", "list", "--kind", "provision"}, {"cloudflare.worker"}},
      {{"capabilities", "list", "--tag", "search"}, {"web.search"}},
      {{"capabilities", "list", "-q", "CREDITS"}, {"cloudflare.worker"}},
      {{"capabilities", "search", "web search"}, {"web.search"}},
      {{"capabilities", "search", "tarvel", "--kind", "INVOKE"}, {"web.search"}},
  };
  for (const auto& c : cases) {
    CLIOutcome out = runCommand(c.words);
    ASSERT_EQ(out.exitStatus, 0) << out.stderrText;
    std::vector<std::string> ids;
    for (const char* id : {"web.search", "cloudflare.worker", "items.get", "misc.tool"}) {
      // An ID is counted only with two spaces before it and one after, the shape of a row's first
      // column.
      if (out.stdoutText.find("  " + std::string(id) + " ") != std::string::npos) {
        ids.push_back(id);
      }
    }
    EXPECT_EQ(ids, c.ids) << c.words.back();
  }
  // With nothing matching, only the message is printed.
  CLIOutcome none = runCommand({"capabilities", "search", "nothing-matches"});
  EXPECT_EQ(none.stdoutText, "No matching capabilities.\n");
}

TEST_F(CapabilitiesCommand, JSONPrintsTheOldEndpointUnchanged) {
  // The odd spacing and the 1e2 number prove the body is passed through, not re-encoded.
  const std::string body = "{ \"data\" : [ {\"id\":\"old.one\"} ] , \"x\":1e2 }";
  platform.on("GET", "/v1/capabilities", FakeReply(200, body));
  CLIOutcome search = runCommand({"capabilities", "search", "zzz", "--json"});
  ASSERT_EQ(search.exitStatus, 0) << search.stderrText;
  EXPECT_EQ(search.stdoutText, body + "\n");
  // The --provider filter would exclude old.one, yet with --json the body is printed unchanged.
  CLIOutcome list = runCommand({"capabilities", "list", "--provider", "nobody", "--json"});
  EXPECT_EQ(list.stdoutText, body + "\n");
  // Neither run reads the catalog.
  EXPECT_THAT(targets(), ElementsAre("GET /v1/capabilities", "GET /v1/capabilities"));
}

TEST_F(CapabilitiesCommand, ListFallsBackToTheOldEndpointWhenTheCatalogFails) {
  platform.on("GET", "/v1/tools", FakeReply(500, "down"));
  // The old endpoint's replies are consumed in order across three runs: 500 then 200, then 500
  // then a non-list body, then 503.
  platform.on(
      "GET", "/v1/capabilities",
      {FakeReply(500, "still down"), FakeReply(200, capabilityList), FakeReply(500, "still down"),
       FakeReply(200, R"({"data":"not a list"})"), FakeReply(503, "gone\n")});
  // The runner's own fallback to the old endpoint fails, the command's succeeds.
  CLIOutcome out = runCommand({"capabilities", "list"});
  ASSERT_EQ(out.exitStatus, 0) << out.stderrText;
  EXPECT_EQ(out.stdoutText,
            std::string("INVOKE\n") + listHeader +
                "  old.one                          p              Old                            "
                "      free\n" +
                listFooter);
  // data is not a list, so the raw body is pretty-printed instead.
  CLIOutcome unrecognised = runCommand({"capabilities", "list"});
  EXPECT_EQ(unrecognised.stdoutText, "{\n  \"data\": \"not a list\"\n}\n");
  CLIOutcome failed = runCommand({"capabilities", "list"});
  EXPECT_EQ(failed.exitStatus, 1);
  // The failing status and body go to standard error, and the body's own trailing newline is not
  // doubled.
  EXPECT_EQ(failed.stderrText, "orvanta: request failed with status 503: gone\n");
}

TEST_F(CapabilitiesCommand, ACatalogFoundBrokenHalfWayListsOnlyTheFallback) {
  scriptCapabilityList();
  // The first descriptors are read and turned into rows before the wrongly
  // typed one is met: none of them may stay.
  platform.on("GET", "/v1/tools", FakeReply(200, R"({"data":[{"id":"web.search","kind":"invoke"},
                                         {"id":"bad.one","tags":"not a list"}]})"));
  CLIOutcome out = runCommand({"capabilities", "list"});
  ASSERT_EQ(out.exitStatus, 0) << out.stderrText;
  EXPECT_EQ(out.stdoutText,
            std::string("INVOKE\n") + listHeader +
                "  old.one                          p              Old                            "
                "      free\n" +
                listFooter);
  // The catalog is requested once; the fallback goes straight to the old endpoint.
  EXPECT_THAT(targets(), ElementsAre("GET /v1/tools", "GET /v1/capabilities"));

  // A name given twice is read through the tree: the later value counts.
  platform.clearRequests();
  platform.on("GET", "/v1/tools",
              FakeReply(200, R"({"data":[{"id":"first","id":"web.search","kind":"invoke",
                                          "provider":"tarvel","Provider":"p2"}]})"));
  CLIOutcome twice = runCommand({"capabilities", "list"});
  // p2 comes from "Provider", so a key differing only in letter case is read as the same field,
  // and the later one wins.
  EXPECT_THAT(twice.stdoutText, ::testing::HasSubstr("  web.search                       p2 "));
  EXPECT_THAT(targets(), ElementsAre("GET /v1/tools"));
}

TEST_F(CapabilitiesCommand, ShowPrintsTheDetailOfTheTool) {
  // The description has surrounding spaces and the input holds a quote and angle brackets, to show
  // trimming and escaping in the detail.
  platform.on("GET", "/v1/tools/cloudflare.worker", FakeReply(200, R"({"data":{
    "id":"cloudflare.worker","name":"Cloudflare worker","kind":"provision",
    "provider":"cloudflare","pricing":"5 credits","tags":["deploy","edge"],
    "description":" Deploy a worker. ","input_example":{"plan":"free","name":"it's <x>"},
    "execution":{"type":"capability","method":"POST",
                 "path":"/v1/capabilities/cloudflare.worker/invoke"}}})"));
  CLIOutcome out = runCommand({"capabilities", "show", "cloudflare.worker"});
  ASSERT_EQ(out.exitStatus, 0) << out.stderrText;
  const std::string quoted = R"('{"name":"it'"'"'s \u003cx\u003e","plan":"free"}')";
  EXPECT_EQ(out.stdoutText,
            "Capability\n"
            "  id: cloudflare.worker\n"
            "  name: Cloudflare worker\n"
            "  kind: provision\n"
            "  provider: cloudflare\n"
            "  pricing: 5 credits\n"
            "  method: POST /v1/capabilities/cloudflare.worker/invoke\n"
            "  tags: deploy,edge\n"
            "  description: Deploy a worker.\n"
            "Input example:\n"
            "  {\n"
            "    \"name\": \"it's \\u003cx\\u003e\",\n"
            "    \"plan\": \"free\"\n"
            "  }\n"
            "Command:\n"
            "  orvanta invoke cloudflare.worker --input " +
                quoted + " --confirm --wait\n" + "  orvanta invoke cloudflare.worker --input " +
                quoted + "\n");
}

TEST_F(CapabilitiesCommand, ShowFallsBackToTheOldRecord) {
  scriptCatalog();
  platform.on("GET", "/v1/tools/old.one", FakeReply(404, "no"));
  platform.on("GET", "/v1/capabilities/old.one",
              FakeReply(200, R"({"data":{"id":"old.one","kind":"invoke","endpoint":"/v1/o"}})"));
  // get runs show. The tool lookup answers 404, after which the catalog is read before the old
  // record is fetched.
  CLIOutcome out = runCommand({"capabilities", "get", "old.one"});
  ASSERT_EQ(out.exitStatus, 0) << out.stderrText;
  // The absent name and empty input example appear here: no name line is printed, and the input
  // shows as {}.
  EXPECT_EQ(out.stdoutText,
            "Capability\n"
            "  id: old.one\n"
            "  kind: invoke\n"
            "  method: /v1/o\n"
            "Input example:\n"
            "  {}\n"
            "Command:\n"
            "  orvanta invoke old.one --input '{}'\n");
  EXPECT_THAT(targets(), ElementsAre("GET /v1/tools/old.one", "GET /v1/tools",
                                     "GET /v1/capabilities/old.one"));

  platform.clearRequests();
  // With --json the tool lookup is skipped, and only the old record is requested.
  CLIOutcome json = runCommand({"capabilities", "show", "old.one", "--json"});
  EXPECT_EQ(json.stdoutText, R"({"data":{"id":"old.one","kind":"invoke","endpoint":"/v1/o"}})"
                             "\n");
  EXPECT_THAT(targets(), ElementsAre("GET /v1/capabilities/old.one"));
}

TEST_F(CapabilitiesCommand, HelpAndUsageErrors) {
  // With no verb, help is printed with exit 0, and get is not listed.
  CLIOutcome help = runCommand({"capabilities"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.stdoutText,
            "orvanta capabilities\n"
            "Compatibility view of executable capabilities.\n"
            "\n"
            "Usage:\n"
            "  orvanta capabilities <list|show|search>\n"
            "\n"
            "Commands:\n"
            "  list           List capabilities.\n"
            "  show           Show one capability.\n"
            "  search         Search capabilities.\n");
  const std::pair<std::vector<std::string>, const char*> usage[] = {
      {{"capabilities", "search"}, "usage: orvanta capabilities search <query> [--json]"},
      {{"capabilities", "show"}, "usage: orvanta capabilities show <capability-id> [--json]"},
      {{"capabilities", "List"}, "usage: orvanta capabilities [list|show|search] [--json]"},
      {{"invoke"},
       "usage: orvanta invoke <capability-id> --input '{...}' [--confirm] [--wait] [--json]"},
      {{"invoke", "web.search", "--input", "[1]"}, "--input must be a JSON object"},
      {{"invoke", "web.search", "--input", "{"}, "--input must be a JSON object"},
  };
  for (const auto& [words, message] : usage) {
    CLIOutcome out = runCommand(words);
    EXPECT_EQ(out.exitStatus, 1);
    EXPECT_EQ(out.stdoutText, "");
    EXPECT_EQ(out.stderrText, "orvanta: " + std::string(message) + "\n");
  }
  // No usage error sends any request.
  EXPECT_EQ(platform.requestCount(), 0u);
}

class InvokeCommand : public CapabilitiesCommand {
 protected:
  // A tool with type "capability" and no wait settings, as the --wait failure below needs.
  void scriptSearchTool() {
    platform.on(
        "GET", "/v1/tools/web.search",
        FakeReply(200, R"({"data":{"id":"web.search","execution":{"type":"capability"}}})"));
  }
};

TEST_F(InvokeCommand, PostsTheInputAndPrintsTheReply) {
  scriptSearchTool();
  const std::string reply = R"({"data":{"results":[1,2]},"ok" : true})";
  platform.on("POST", "/v1/capabilities/web.search/invoke", FakeReply(200, reply));
  // The angle brackets in the input are escaped when the body is sent, as the recorded bodies
  // below show.
  CLIOutcome json = runCommand({"invoke", "web.search", "--input", R"({"q":"<cats>"})", "--json"});
  ASSERT_EQ(json.exitStatus, 0) << json.stderrText;
  EXPECT_EQ(json.stdoutText, reply + "\n");

  CLIOutcome text = runCommand({"invoke", "web.search", "--confirm"});
  ASSERT_EQ(text.exitStatus, 0) << text.stderrText;
  // Without --json the reply is pretty-printed.
  EXPECT_EQ(text.stdoutText,
            "{\n  \"data\": {\n    \"results\": [\n      1,\n      2\n    ]\n  },\n"
            "  \"ok\": true\n}\n");
  CLIOutcome null = runCommand({"invoke", "web.search", "--input", "null"});
  ASSERT_EQ(null.exitStatus, 0) << null.stderrText;

  std::vector<std::string> bodies;
  for (const auto& r : platform.requests()) {
    if (r.method == "POST") bodies.push_back(r.body);
  }
  // --confirm adds confirm true. Both an omitted --input and "null" are sent as an empty input
  // object.
  EXPECT_THAT(bodies, ElementsAre(R"({"input":{"q":"\u003ccats\u003e"}})",
                                  R"({"confirm":true,"input":{}})", R"({"input":{}})"));
}

TEST_F(InvokeCommand, FailuresPrintTheLastBodyOnlyWhenThereIsOne) {
  scriptSearchTool();
  platform.on("POST", "/v1/capabilities/web.search/invoke",
              FakeReply(402, "insufficient credits\n"));
  CLIOutcome failed = runCommand({"invoke", "web.search", "--json"});
  EXPECT_EQ(failed.exitStatus, 1);
  EXPECT_EQ(failed.stdoutText, "");
  // Standard output stays empty, and the status and body go to standard error.
  EXPECT_EQ(failed.stderrText, "orvanta: request failed with status 402: insufficient credits\n");

  // Waiting on a tool without wait support: the reply is printed, then the error.
  platform.on("POST", "/v1/capabilities/web.search/invoke", FakeReply(200, R"({"data":{}})"));
  CLIOutcome noWait = runCommand({"invoke", "web.search", "--wait", "--json"});
  EXPECT_EQ(noWait.exitStatus, 1);
  // The reply is still printed before the error, and exit is 1.
  EXPECT_EQ(noWait.stdoutText, "{\"data\":{}}\n");
  EXPECT_EQ(noWait.stderrText, "orvanta: tool \"web.search\" does not support --wait\n");
}

TEST_F(InvokeCommand, WaitsWithProgressLinesOnStandardError) {
  // Every lookup step is forced to fall back: a 404 on the tool, a 500 on the catalog, then the
  // old list supplies the provision tool.
  platform.on("GET", "/v1/tools/cloudflare.worker", FakeReply(404, "no"));
  platform.on("GET", "/v1/tools", FakeReply(500, "down"));
  platform.on("GET", "/v1/capabilities",
              FakeReply(200, R"({"data":[{"id":"cloudflare.worker","kind":"provision"}]})"));
  platform.on("POST", "/v1/capabilities/cloudflare.worker/invoke",
              FakeReply(200, R"({"data":{"job":{"id":"job_9","status":"queued"}}})"));
  const std::string last = R"({"data":{"id":"job_9","status":"failed"}})";
  platform.on(
      "GET", "/v1/provisioning/jobs/job_9",
      {FakeReply(200, R"({"data":{"id":"job_9","status":"running"}})"), FakeReply(200, last)});
  CLIOutcome out = runCommand(
      {"invoke", "cloudflare.worker", "--confirm", "--wait", "--interval", "10ms", "--json"});
  EXPECT_EQ(out.exitStatus, 1);
  EXPECT_EQ(out.stdoutText, last + "\n");
  // Each non-final status gets a progress line on standard error. A failed job ends with exit 1
  // and its last body on standard output.
  EXPECT_EQ(out.stderrText, "tarvel: job job_9 is running\norvanta: tool job job_9 failed\n");
}

class InvokeWithInputBytes : public testing::CommandTest {};

TEST_F(InvokeWithInputBytes, ReturnsTheWholeBodyWithoutConfirmingOrWaiting) {
  platform.on("GET", "/v1/tools/supabase.projects.create",
              FakeReply(200, R"({"data":{"id":"supabase.projects.create",
                "wait":{"supported":true,"id_paths":["data.id"]}}})"));
  const std::string reply = R"({"data":{"id":"job_1","status":"queued"},"meta":{}})";
  platform.on("POST", "/v1/capabilities/supabase.projects.create/invoke", FakeReply(200, reply));
  // Called directly rather than through the dispatcher.
  auto body =
      invokeWithInputBytes(ctx, toolReplyMasks{}, "supabase.projects.create", JSON{{"name", "db"}});
  ASSERT_TRUE(body.ok()) << body.error().message();
  EXPECT_EQ(*body, reply);
  // Although the tool supports waiting, no confirm field is sent and no wait follows.
  EXPECT_EQ(platform.requests().back().body, R"({"input":{"name":"db"}})");
  // Two requests: the tool lookup and the POST. Nothing is printed.
  EXPECT_EQ(platform.requestCount(), 2u);
  EXPECT_EQ(out() + err(), "");

  platform.on("POST", "/v1/capabilities/supabase.projects.create/invoke", FakeReply(409, "taken"));
  auto failed =
      invokeWithInputBytes(ctx, toolReplyMasks{}, "supabase.projects.create", JSON::object());
  ASSERT_FALSE(failed.ok());
  // The error message carries no "orvanta:" prefix, because it is returned rather than printed.
  EXPECT_EQ(failed.error().message(), "request failed with status 409: taken");
}

}  // namespace
}  // namespace orvanta::cli
