/*
 * Exercises the tool-reply renderer table: which built-in renderer answers for which ID and kind,
 * how entries added after the built-ins behave, and what print writes in each case. Doubles stand
 * in for renderers added later, one recognising bodies that mention "agent" and one that never
 * recognises but has a masking fallback, so that ordering and fallback selection can be checked.
 */
#include "internal/cli/tools/tool_results.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "internal/testsupport/captured_console.h"

namespace orvanta::cli {
namespace {

using testing::CapturedConsole;

// A balance with only an account ID, to show the defaults the credit renderer fills in.
const char* creditBalance = R"({"data":{"account_id":"acct_1"}})";
const char* creditBalanceText =
    "Credit balance\n  account: acct_1\n  available: unlimited\n  key usage: 0 credits\n"
    "  key limit: unlimited";
// A queued job body that the provisioning group renders with a next-step hint.
const char* queuedJob = R"({"data":{"id":"job_1","status":"queued"}})";
const char* queuedJobText =
    "Provisioning job started\n  job: job_1\n  status: queued\nNext:\n  orvanta provision job "
    "job_1";

TEST(ToolResultsTest, BuiltInRenderersByToolIDAndKind) {
  struct Case {
    const char* id;
    const char* kind;
    const char* body;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"provisioning.anything", "", queuedJob, queuedJobText},
      {"cloudflare.workers.deploy", "", queuedJob, queuedJobText},
      {"server.sandbox", "", queuedJob, queuedJobText},
      {"stripeprojects.service", "", queuedJob, queuedJobText},
      {"some.tool", "provision", queuedJob, queuedJobText},
      // The provisioning group does not know a balance; the credit renderer does.
      {"credits.balance", "provision", creditBalance, creditBalanceText},
      {"provisioning.jobs.list", "", R"({"data":[]})", "No provisioning jobs."},
      {"provisioning.jobs.list", "", R"({"data":{"x":1}})", std::nullopt},
      {"credits.ledger", "", R"({"data":[]})", "No credit ledger entries."},
      {"credits.topup", "", R"({"data":{"id":"top_1"}})",
       "Credit topup\n  topup: top_1\n  amount: 0 credits ($0.00)"},
      {"resources.list", "", R"({"data":[]})", "No resources."},
      {"resources.get", "", R"({"data":[]})", "No resources."},
      // Exact, case-sensitive, untrimmed ids and kinds.
      {"Credits.Balance", "", creditBalance, std::nullopt},
      {" credits.balance", "", creditBalance, std::nullopt},
      {"Provisioning.x", "Provision", queuedJob, std::nullopt},
      {"credits.balance", "", "not json", std::nullopt},
      {"web.search", "", queuedJob, std::nullopt},
  };
  toolRendererTable table = builtInToolRenderers();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " / " + c.kind);
    // An unset text means no renderer recognised the body, which is also the case for a matching
    // renderer given a body that is not JSON.
    EXPECT_EQ(table.format(c.id, c.kind, c.body), c.text);
  }
}

// Renderers of higher folders, played by doubles.
std::optional<std::string> agentsDouble(std::string_view body) {
  // Recognises any body containing "agent" and declines all others, so later entries would still
  // be tried.
  if (body.find("agent") == std::string_view::npos) return std::nullopt;
  return "agent text";
}

std::optional<std::string> neverRecognises(std::string_view) { return std::nullopt; }

Status maskingFallback(Console& console, std::string_view body) {
  // A body that does not start with '{' makes the fallback refuse, so print returns this error and
  // writes nothing.
  if (body.front() != '{') return Error("refusing to print unmasked keys");
  console.out("masked\n");
  return okStatus();
}

// The doubles are appended after the built-ins, the way entries from higher folders are added.
toolRendererTable tableWithDoubles() {
  toolRendererTable table = builtInToolRenderers();
  toolRendererEntry agents;
  agents.idPrefixes = {"agents."};
  agents.format = agentsDouble;
  table.add(std::move(agents));
  // This formatter never recognises a body, so print always reaches the masking fallback for
  // "keys.get".
  toolRendererEntry keys = toolRendererForIDs({"keys.get"}, neverRecognises);
  keys.unrecognised = maskingFallback;
  table.add(std::move(keys));
  return table;
}

TEST(ToolResultsTest, RegisteredRenderersComeAfterTheBuiltInOnes) {
  toolRendererTable table = tableWithDoubles();
  EXPECT_EQ(table.format("agents.list", "", R"({"agent":1})"), "agent text");
  EXPECT_EQ(table.format("agents.list", "", R"({"other":1})"), std::nullopt);
  // "agent.list" lacks the "agents." prefix, so no entry matches.
  EXPECT_EQ(table.format("agent.list", "", R"({"agent":1})"), std::nullopt);
  // The provisioning group still answers first for its own tools.
  EXPECT_EQ(table.format("agents.x", "provision", R"({"data":{"id":"job_agent"}})"),
            "Provisioning job\n  job: job_agent");
}

TEST(ToolResultsTest, PrintChoosesTextFallbackOrReindentedBody) {
  struct Case {
    const char* id;
    const char* body;
    const char* out;
    const char* error;
  };
  const Case cases[] = {
      {"agents.list", R"({"agent":1})", "agent text\n", ""},
      {"credits.balance", creditBalance,
       "Credit balance\n  account: acct_1\n"
       "  available: unlimited\n  key usage: 0 credits\n"
       "  key limit: unlimited\n",
       ""},
      {"web.search", R"({"a":[1]})", "{\n  \"a\": [\n    1\n  ]\n}\n", ""},
      {"web.search", "plain words", "plain words\n", ""},
      {"keys.get", R"({"key":"k"})", "masked\n", ""},
      {"keys.get", "not json", "", "refusing to print unmasked keys"},
  };
  toolRendererTable table = tableWithDoubles();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    CapturedConsole console;
    Status status = table.print(console, c.id, "", c.body);
    EXPECT_EQ(console.stdoutText(), c.out);
    EXPECT_EQ(status ? "" : status.error().message(), c.error);
  }
}

TEST(ToolResultsTest, PrintToolHumanResponseUsesTheGivenTable) {
  toolRendererTable table = builtInToolRenderers();
  table.add(
      toolRendererForIDs({"test.added.double"},
                         [](std::string_view) -> std::optional<std::string> { return "added"; }));
  toolCallResult result;
  result.Tool.ID = "test.added.double";
  result.Raw = "{}";
  CapturedConsole console;
  ASSERT_TRUE(printToolHumanResponse(console, table, result));
  EXPECT_EQ(console.stdoutText(), "added\n");
  // The same result through the tables of this folder alone: the body re-indented.
  CapturedConsole builtIn;
  // Without the added entry, nothing matches this ID, so the body "{}" is printed re-indented,
  // which leaves it unchanged.
  ASSERT_TRUE(printToolHumanResponse(builtIn, builtInToolResultTables().renderers, result));
  EXPECT_EQ(builtIn.stdoutText(), "{}\n");
  EXPECT_EQ(builtInToolResultTables().renderers.format("credits.balance", "", creditBalance),
            creditBalanceText);
}

}  // namespace
}  // namespace orvanta::cli
