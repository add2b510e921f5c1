// call and show against the in-memory platform: resolving an id as a tool,
// a service card or an operation, and calling an operation through the
// common tool-call path.
#include "internal/cli/services/call.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/testsupport/command_fixture.h"

namespace orvanta::cli {
namespace {

using testing::FakeReply;
using Targets = std::vector<std::string>;

// An operation called as POST /v1/web/search with the input as its body.
std::string operation(const std::string& id, const std::string& path = "/v1/web/search") {
  // Builds one operation with a fixed service and an http execution, so calling it posts its input
  // to path; the default path is the one scriptOperation answers.
  return R"({"id":")" + id +
         R"(","service_id":"web-intelligence","action":"search",)"
         R"("name":"Web search","execution":{"type":"http","method":"POST","path":")" +
         path + R"("}})";
}

// Operations are joined with commas, and diagnostics are appended as a raw JSON value only when
// given, so a number such as 5 can be fed as the default.
std::string cardReply(const std::string& id, const std::vector<std::string>& operations,
                      const std::string& diagnostics = "") {
  std::string ops;
  for (const std::string& op : operations) ops += (ops.empty() ? "" : ",") + op;
  std::string reply = R"({"data":{"id":")" + id + R"(","name":"Card","operations":[)" + ops + "]";
  if (!diagnostics.empty()) reply += R"(,"diagnostics":)" + diagnostics;
  return reply + "}}";
}

// Each hit carries only an id and a score of 1; an empty list gives `{"data":[]}`.
std::string searchReply(const std::vector<std::string>& hitIDs) {
  std::string hits;
  for (const std::string& id : hitIDs) {
    hits += (hits.empty() ? "" : ",") + std::string(R"({"id":")") + id + R"(","score":1})";
  }
  return R"({"data":[)" + hits + "]}";
}

const char* opReply = R"({"data":{"status":"done","items":[1]}})";
// Text mode prints the reply reindented by two spaces with a trailing newline, as this string
// expects.
const char* opReindented =
    "{\n  \"data\": {\n    \"status\": \"done\",\n    \"items\": [\n      1\n    ]\n  }\n}\n";

// The requests that find out that an id is not a tool: its own record, then
// the catalog of tools and its fallback, the capabilities.
Targets notATool(const std::string& id) {
  // Every id that is not a tool costs these three requests before any catalog request, so expected
  // request lists start with them.
  return {"GET /v1/tools/" + id, "GET /v1/tools", "GET /v1/capabilities"};
}

// Concatenation lets an expected list be written as notATool(id) plus the catalog requests that
// follow.
Targets operator+(Targets head, const Targets& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

class CallTest : public testing::CommandTest {
 protected:
  // The operation web.search answers at its path.
  void scriptOperation() { platform.on("POST", "/v1/web/search", FakeReply(200, opReply)); }

  // Each recorded request as "METHOD target", the target including its query string.
  Targets targets() const {
    Targets out;
    for (const auto& r : platform.requests()) out.push_back(r.method + " " + r.target);
    return out;
  }
  std::string lastBody() const { return platform.requests().back().body; }
  // Turns the status of call into its message, or "" on success, so expectations compare plain
  // strings.
  std::string errorOf(const Words& words) {
    Status status = call(ctx, words, tables);
    return status ? "" : status.error().message();
  }

  // The renderers of this folder; no reply masks.
  const toolResultTables tables = builtInToolResultTables();
};  // namespace orvanta::cli

// The tool record is fetched twice, once by call's tool check and once by the tool call, and no
// /v1/services request is made; a capability tool wraps the input as {"input":...} and --json
// prints the envelope.
TEST_F(CallTest, AToolIDIsCalledAsThatToolBeforeAnyCatalogRequest) {
  platform.on("GET", "/v1/tools/web.search",
              FakeReply(200, R"({"data":{"id":"web.search","execution":{"type":"capability"}}})"));
  platform.on("POST", "/v1/capabilities/web.search/invoke", FakeReply(200, opReply));
  ASSERT_EQ(errorOf({"--json", "web.search", "--input", R"({"q":"x"})"}), "");
  EXPECT_EQ(targets(), (Targets{"GET /v1/tools/web.search", "GET /v1/tools/web.search",
                                "POST /v1/capabilities/web.search/invoke"}));
  EXPECT_EQ(lastBody(), R"({"input":{"q":"x"}})");
  EXPECT_EQ(
      out(),
      R"({"ok":true,"tool_id":"web.search","status":"done","data":{"items":[1],"status":"done"},)"
      R"("meta":{"execution_type":"capability"}})"
      "\n");
}

TEST_F(CallTest, AServiceWithOneOperationCallsIt) {
  scriptOperation();
  // One operation is the one, whatever the diagnostics name.
  platform.on("GET", "/v1/services/web-intelligence",
              FakeReply(200, cardReply("web-intelligence", {operation("web.search")},
                                       R"({"default_operation":"other"})")));
  ASSERT_EQ(errorOf({"web-intelligence", "--input", R"({"q":"x"})"}), "");
  // After the tool check, the card is fetched and its only operation posted; an http operation
  // sends the input itself as the body, unlike the capability tool.
  EXPECT_EQ(targets(), (notATool("web-intelligence") +
                        Targets{"GET /v1/services/web-intelligence", "POST /v1/web/search"}));
  EXPECT_EQ(lastBody(), R"({"q":"x"})");
  EXPECT_EQ(out(), opReindented);
}

// Of web.lookup and web.search, the default "search" matches web.search by its ending after the
// dot.
TEST_F(CallTest, TheDefaultOperationOfACardIsCalled) {
  scriptOperation();
  platform.on(
      "GET", "/v1/services/web-intelligence",
      FakeReply(200, cardReply("web-intelligence",
                               {operation("web.lookup", "/v1/web/lookup"), operation("web.search")},
                               R"({"default_operation":"search"})")));
  ASSERT_EQ(errorOf({"web-intelligence"}), "");
  EXPECT_EQ(targets().back(), "POST /v1/web/search");
}

// Cards decoded from the platform's JSON, as call reads them.
servicecatalog::ServiceCard decodedCard(const std::vector<std::string>& operations,
                                        const std::string& diagnostics = "") {
  // The card goes through the real decoder, so the cases also cover how diagnostics are read.
  auto envelope =
      servicecatalog::decodeServiceCardEnvelope(cardReply("svc", operations, diagnostics));
  EXPECT_TRUE(envelope) << envelope.error().message();
  return envelope ? envelope->data : servicecatalog::ServiceCard{};
}

TEST(DefaultOperationTest, PicksTheOnlyOrTheNamedOperation) {
  const std::string multiple =
      "service \"svc\" has multiple operations; run `orvanta show svc` and call one of: ";
  struct Case {
    const char* name;
    std::vector<std::string> operations;
    std::string diagnostics;
    std::string picked;  // empty: fails with `error`
    std::string error;
  };
  // "earch" fails since the ending must follow a dot; a default of 5 is not text and names
  // nothing; blank ids are left out of the list; a blank default, were it not skipped, would match
  // "" by equality or "x." by its ending ".".
  const Case cases[] = {
      {"OnlyOne", {operation("a.one")}, R"({"default_operation":"zzz"})", "a.one", ""},
      {"ByEnding",
       {operation("web.lookup"), operation("web.search")},
       R"({"default_operation":"search"})",
       "web.search",
       ""},
      {"Exact",
       {operation("search.x"), operation("search")},
       R"({"default_operation":"search"})",
       "search",
       ""},
      {"Trimmed",
       {operation("a.x"), operation("a.y")},
       R"({"default_operation":" y\n"})",
       "a.y",
       ""},
      {"FirstInCardOrder",
       {operation("a.x"), operation("b.x")},
       R"({"default_operation":"x"})",
       "a.x",
       ""},
      {"EndingWithoutDot",
       {operation("web.search"), operation("b")},
       R"({"default_operation":"earch"})",
       "",
       multiple + "web.search, b"},
      {"NotAText",
       {operation("a"), operation("b")},
       R"({"default_operation":5})",
       "",
       multiple + "a, b"},
      {"NoDefault",
       {operation("a"), operation(" "), operation(""), operation("b")},
       "",
       "",
       multiple + "a, b"},
      {"BlankDefaultNamesNone",
       {operation("a"), operation(""), operation("x.")},
       R"({"default_operation":" "})",
       "",
       multiple + "a, x."},
      {"NoOperations", {}, "", "", "service \"svc\" has no callable operations"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case decodes its own card, and SCOPED_TRACE names the case in any failure.
    auto picked = defaultOperationRef(decodedCard(c.operations, c.diagnostics));
    if (c.picked.empty()) {
      ASSERT_FALSE(picked);
      EXPECT_EQ(picked.error().message(), c.error);
    } else {
      ASSERT_TRUE(picked) << picked.error().message();
      EXPECT_EQ(picked->id, c.picked);
    }
  }
}

TEST_F(CallTest, AnOperationIDIsFoundThroughTheSearch) {
  scriptOperation();
  // Each hit is passed over in its own way: broken and empty yield no usable operations, other
  // lists "Web.Search" which differs in case, and only web-intelligence holds the exact id.
  platform.on("GET", "/v1/services/search?limit=50&q=web.search",
              FakeReply(200, searchReply({"broken", "other", "empty", "web-intelligence"})));
  platform.on("GET", "/v1/services/broken",
              FakeReply(200, R"({"data":{"id":"broken","updated_at":""}})"));
  platform.on("GET", "/v1/services/other",
              FakeReply(200, cardReply("other", {operation("Web.Search")})));
  platform.on("GET", "/v1/services/empty", FakeReply(200, R"({"data":null})"));
  platform.on(
      "GET", "/v1/services/web-intelligence",
      FakeReply(200, cardReply("web-intelligence", {operation("web.lookup", "/v1/web/lookup"),
                                                    operation("web.search")})));
  ASSERT_EQ(errorOf({"web.search", "--raw"}), "");
  // The card fetch of web.search is unscripted and fails, so the search follows; all four hit
  // cards are fetched in reply order before the single POST.
  EXPECT_EQ(targets(),
            (notATool("web.search") +
             Targets{"GET /v1/services/web.search", "GET /v1/services/search?limit=50&q=web.search",
                     "GET /v1/services/broken", "GET /v1/services/other", "GET /v1/services/empty",
                     "GET /v1/services/web-intelligence", "POST /v1/web/search"}));
  // --raw prints the reply unchanged with a newline.
  EXPECT_EQ(out(), std::string(opReply) + "\n");
}

TEST_F(CallTest, AnOperationFoundTwiceOrNowhereIsRefused) {
  const std::string ambiguous =
      "operation \"web.search\" is ambiguous; use `orvanta show <service-id>` and call the exact "
      "operation";
  struct Case {
    const char* name;
    std::vector<std::string> hits;
    std::string error;
  };
  // OneCardThroughTwoHits is ambiguous because matches are counted per hit, not per distinct card.
  const Case cases[] = {
      {"InTwoCards", {"a", "b"}, ambiguous},
      {"TwiceInOneCard", {"twice"}, ambiguous},
      {"OneCardThroughTwoHits", {"a", "a"}, ambiguous},
      {"Nowhere", {"none"}, "service or operation \"web.search\" not found"},
      {"NoHits", {}, "service or operation \"web.search\" not found"},
  };
  platform.on("GET", "/v1/services/a", FakeReply(200, cardReply("a", {operation("web.search")})));
  platform.on("GET", "/v1/services/b", FakeReply(200, cardReply("b", {operation("web.search")})));
  platform.on(
      "GET", "/v1/services/twice",
      FakeReply(200, cardReply("twice", {operation("web.search"), operation("web.search")})));
  platform.on("GET", "/v1/services/none", FakeReply(200, cardReply("none", {operation("web.x")})));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The search reply is scripted again and the request log cleared per case, so targets() holds
    // only this case's requests.
    platform.on("GET", "/v1/services/search?limit=50&q=web.search",
                FakeReply(200, searchReply(c.hits)));
    platform.clearRequests();
    EXPECT_EQ(errorOf({"web.search"}), c.error);
    // No refused case may reach the operation's POST.
    EXPECT_NE(targets().back(), "POST /v1/web/search");
  }
  // Refusals print nothing to the output.
  EXPECT_EQ(out(), "");
}

TEST_F(CallTest, SearchFailuresAreTheErrorShown) {
  // The card fetch's failure is never shown; the search's is.
  platform.on("GET", "/v1/services/x", FakeReply(500, "card down"));
  // The search's body " down \n" is trimmed to "down" in the message.
  platform.on("GET", "/v1/services/search?limit=50&q=x", FakeReply(503, " down \n"));
  EXPECT_EQ(errorOf({"x"}), "request failed with status 503: down");
  // Not JSON, data as an object, and a hit without an id each fail to read as a search.
  for (const char* reply : {"not json", R"({"data":{"id":"x"}})", R"({"data":[{"score":"1"}]})"}) {
    platform.on("GET", "/v1/services/search?limit=50&q=x", FakeReply(200, reply));
    EXPECT_EQ(errorOf({"x"}), "could not search service operations for \"x\"") << reply;
  }
}

TEST_F(CallTest, FetchServiceCardNamesTheIDAsPassed) {
  // "a:b" is escaped in the path but quoted as passed in the error; an empty card id reads as
  // unparsed.
  platform.on("GET", "/v1/services/a%3Ab", FakeReply(200, R"({"data":{"id":""}})"));
  platform.on("GET", "/v1/services/down", FakeReply(502, "gone"));
  platform.on("GET", "/v1/services/ok?scope=owned", FakeReply(200, cardReply("ok", {})));
  auto unread = fetchServiceCard(ctx, "a:b", "");
  ASSERT_FALSE(unread);
  EXPECT_EQ(unread.error().message(), "could not parse service card for \"a:b\"");
  auto down = fetchServiceCard(ctx, "down", "");
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error().message(), "request failed with status 502: gone");
  auto ok = fetchServiceCard(ctx, "ok", "owned");
  ASSERT_TRUE(ok) << ok.error().message();
  EXPECT_EQ(ok->id, "ok");
}

TEST_F(CallTest, ACardThatDoesNotReadFallsBackToTheSearch) {
  platform.on("GET", "/v1/services/search?limit=50&q=svc", FakeReply(200, searchReply({})));
  // Each of these replies fails to read as a card, so the search runs and, with no hits, reports
  // not found.
  for (const char* reply :
       {"{}", R"({"data":{"name":"no id"}})", R"({"data":{"id":"svc","updated_at":"x"}})"}) {
    platform.on("GET", "/v1/services/svc", FakeReply(200, reply));
    platform.clearRequests();
    EXPECT_EQ(errorOf({"svc"}), "service or operation \"svc\" not found") << reply;
    EXPECT_EQ(targets().back(), "GET /v1/services/search?limit=50&q=svc");
  }
  // A card that reads but has no operations stops with defaultOperationRef's error; no search is
  // made.
  platform.on("GET", "/v1/services/svc", FakeReply(200, R"({"data":{"id":"svc"}})"));
  EXPECT_EQ(errorOf({"svc"}), "service \"svc\" has no callable operations");
}

TEST_F(CallTest, TheScopeGoesToTheCardAndTheSearchOnlyWhenNotBlank) {
  scriptOperation();
  // The trimmed scope "owned" reaches the card fetch, the search and the hit's card fetch alike.
  platform.on("GET", "/v1/services/search?limit=50&q=agent%3Aa.run&scope=owned",
              FakeReply(200, searchReply({"agent:a"})));
  platform.on("GET", "/v1/services/agent%3Aa?scope=owned",
              FakeReply(200, cardReply("agent:a", {operation("agent:a.run")})));
  ASSERT_EQ(errorOf({"--scope", " owned ", "--json", "agent:a.run"}), "");
  EXPECT_EQ(targets(), (notATool("agent:a.run") +
                        Targets{"GET /v1/services/agent%3Aa.run?scope=owned",
                                "GET /v1/services/search?limit=50&q=agent%3Aa.run&scope=owned",
                                "GET /v1/services/agent%3Aa?scope=owned", "POST /v1/web/search"}));

  platform.on("GET", "/v1/services/search?limit=50&q=agent%3Aa.run",
              FakeReply(200, searchReply({})));
  platform.clearRequests();
  // A blank value after "--scope=" leaves scope out of both paths.
  EXPECT_EQ(errorOf({"agent:a.run", "--scope= "}),
            "service or operation \"agent:a.run\" not found");
  EXPECT_EQ(targets(), (notATool("agent:a.run") +
                        Targets{"GET /v1/services/agent%3Aa.run",
                                "GET /v1/services/search?limit=50&q=agent%3Aa.run"}));
}

TEST_F(CallTest, NoMoreCardsAreFetchedThanTheSearchAskedFor) {
  // Sixty hits with no operations: fetching stops at 50, and no match still gives not found.
  std::vector<std::string> hits(60, "none");
  platform.on("GET", "/v1/services/search?limit=50&q=web.search",
              FakeReply(200, searchReply(hits)));
  platform.on("GET", "/v1/services/none", FakeReply(200, cardReply("none", {})));
  EXPECT_EQ(errorOf({"web.search"}), "service or operation \"web.search\" not found");
  std::size_t cards = 0;
  for (const std::string& target : targets()) cards += target == "GET /v1/services/none";
  EXPECT_EQ(cards, 50u);
}

TEST_F(CallTest, NoWordsPrintTheHelpAndFlagsAloneAreNoID) {
  // No words print the help and succeed.
  ASSERT_TRUE(call(ctx, {}, tables));
  EXPECT_TRUE(out().starts_with("orvanta call\nCall a service operation.\n")) << out();
  // None of these holds a positional word: flags alone, a flag with its value, a blank word beside
  // an unknown dash word.
  for (const Words& words : {Words{"--json"}, Words{"--input", "{}", "--wait"}, Words{" ", "-x"},
                             Words{"--scope", "owned"}}) {
    EXPECT_EQ(errorOf(words), "service or operation id is required")
        << ::testing::PrintToString(words);
  }
  // None of these reaches the platform.
  EXPECT_EQ(platform.requestCount(), 0u);
}

TEST_F(CallTest, ShowHandsItsWordsToTheServiceCard) {
  ASSERT_TRUE(show(ctx, {}));
  EXPECT_TRUE(out().starts_with("orvanta show\nShow a service card.\n")) << out();
  EXPECT_EQ(platform.requestCount(), 0u);

  const std::string reply = R"({"data":{"id":"agent:agent_123","name":"Agent"}})";
  // Words may come in any order, and "--scope=owned" works like "--scope owned".
  platform.on("GET", "/v1/services/agent%3Aagent_123?scope=owned", FakeReply(200, reply));
  auto printedBy = [this](const Words& words) {
    const std::size_t before = out().size();
    Status status = show(ctx, words);
    EXPECT_TRUE(status) << status.error().message();
    return out().substr(before);
  };
  // Text mode prints the name then indented fields; --json prints the reply as received.
  EXPECT_EQ(printedBy({"--scope", "owned", "agent:agent_123"}), "Agent\n  id: agent:agent_123\n");
  EXPECT_EQ(printedBy({"agent:agent_123", "--json", "--scope=owned"}), reply + "\n");
  // --json alone has no id.
  Status status = show(ctx, Words{"--json"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "service id is required");
}

TEST(OperationDescriptorTest, CarriesTheOperationAsAToolOfKindOperation) {
  // The card also carries fields such as tool_id and source_type that no assertion below looks
  // for.
  auto card = servicecatalog::decodeServiceCardEnvelope(R"({"data":{"id":"svc","operations":[{
      "id":"svc.run","service_id":"svc","category":"ai","action":"Run","name":"Run",
      "description":"Runs.","provider":"p","tags":["t"],"aliases":["r"],
      "tool_id":"t.id","capability_id":"c.id","source_type":"st","source_id":"si",
      "source_of_truth":"sot","execution_ref":"er",
      "execution":{"type":"capability","capability_id":"cap","path":"/v1/x"},
      "policy":{"costly":true},"availability":{"status":"limited","reason":"r"},
      "resource_effects":[{"action":"create","resource":"db"}]}]}})");
  ASSERT_TRUE(card) << card.error().message();
  toolprotocol::ToolSpec tool = toolSpecFromOperationRef(card->data.operations.at(0));
  EXPECT_EQ(tool.ID, "svc.run");
  EXPECT_EQ(tool.Kind, "operation");
  EXPECT_EQ(tool.Name, "Run");
  EXPECT_EQ(tool.Provider, "p");
  EXPECT_EQ(tool.Description, "Runs.");
  EXPECT_EQ(tool.ServiceID, "svc");
  EXPECT_EQ(tool.Category, "ai");
  EXPECT_EQ(tool.Action, "Run");
  EXPECT_EQ(tool.Tags, std::vector<std::string>{"t"});
  EXPECT_EQ(tool.Aliases, std::vector<std::string>{"r"});
  EXPECT_TRUE(tool.Policy.Costly);
  EXPECT_EQ(tool.Availability.Status, "limited");
  ASSERT_EQ(tool.ResourceEffects.size(), 1u);
  EXPECT_EQ(tool.ResourceEffects[0].Resource, "db");
  EXPECT_EQ(tool.Execution.CapabilityID, "cap");
  EXPECT_EQ(tool.Execution.Path, "/v1/x");
  // Nothing else: no pricing, schema, wait rule or output hints.
  EXPECT_EQ(tool.Pricing, "");
  EXPECT_EQ(tool.Endpoint, "");
  EXPECT_FALSE(tool.CostCredits);
  EXPECT_TRUE(tool.InputSchema.is_null());
  EXPECT_TRUE(tool.InputExample.is_null());
  EXPECT_FALSE(tool.Wait.Supported);
  EXPECT_TRUE(tool.Output.Next.empty());
}

// An operation call prints as `tool call` prints a call.
struct OutputCase {
  const char* name;
  Words flags;
  std::string out;
  std::string error;
  // When false, the operation path is left unscripted, since the case fails before any call.
  bool calls = true;  // the operation is called
};

// gtest prints a case by this, so a failure names the case.
void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class CallOutputTest : public CallTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(CallOutputTest, PrintsWhatTheFlagsChoose) {
  const OutputCase& c = GetParam();
  if (c.calls) scriptOperation();
  platform.on("GET", "/v1/services/web-intelligence",
              FakeReply(200, cardReply("web-intelligence", {operation("web.search")})));
  Words words = {"web-intelligence"};
  words.insert(words.end(), c.flags.begin(), c.flags.end());
  // The operation is reached through the card's single operation; err() stays empty in every mode,
  // errors coming back only as the status.
  EXPECT_EQ(errorOf(words), c.error);
  EXPECT_EQ(out(), c.out);
  EXPECT_EQ(err(), "");
}

const std::string envelope =
    R"({"ok":true,"tool_id":"web.search","status":"done","data":{"items":[1],"status":"done"},)"
    R"("meta":{"execution_type":"http"}})"
    "\n";
// With --wait and --json, a started and a request event print as lines.
const std::string events =
    R"({"event":"started","tool_id":"web.search","meta":{"wait":true}})"
    "\n"
    R"({"event":"request","tool_id":"web.search","meta":{"method":"POST","path":"/v1/web/search"}})"
    "\n";
const std::string raw = std::string(opReply) + "\n";
const std::string noWait = R"(tool "web.search" does not support --wait)";

// --raw wins over --json; with --wait each mode still calls and prints, then returns the
// unsupported-wait error; BadInput rejects an array before any call.
INSTANTIATE_TEST_SUITE_P(
    Modes, CallOutputTest,
    ::testing::Values(
        OutputCase{"Text", {}, opReindented, ""}, OutputCase{"Json", {"--json"}, envelope, ""},
        OutputCase{"Raw", {"--raw"}, raw, ""},
        OutputCase{"RawBeatsJson", {"--json", "--raw"}, raw, ""},
        OutputCase{"WaitText", {"--wait"}, opReindented, noWait},
        OutputCase{"WaitJson", {"--wait", "--json"}, events, noWait},
        OutputCase{"WaitRaw", {"--raw", "--wait"}, raw, noWait},
        OutputCase{"WaitJsonRaw", {"--wait", "--json", "--raw"}, events + raw, noWait},
        OutputCase{
            "BadInput", {"--input", "[1]", "--json"}, "", "--input must be a JSON object", false}),
    [](const auto& test) { return std::string(test.param.name); });

// A disabled availability stops the call after the card fetch, with the reason in the error and
// nothing printed.
TEST_F(CallTest, AnUnavailableOperationIsNotCalled) {
  platform.on("GET", "/v1/services/svc",
              FakeReply(200, R"({"data":{"id":"svc","operations":[{"id":"svc.run",)"
                             R"("availability":{"status":"disabled","reason":"not yet"},)"
                             R"("execution":{"type":"http","path":"/v1/web/search"}}]}})"));
  EXPECT_EQ(errorOf({"svc", "--json"}), R"(tool "svc.run" is disabled: not yet)");
  EXPECT_EQ(targets().back(), "GET /v1/services/svc");
  EXPECT_EQ(out(), "");
}

}  // namespace
}  // namespace orvanta::cli
