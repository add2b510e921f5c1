/*
 * Exercises the deploy and soul subcommands of agents() against a fake platform that records every
 * request and answers with canned replies. Each case runs the command through the fixture's run
 * helper, which returns an empty string on success and the error message otherwise. The case then
 * checks the one body sent, the printed output, or that nothing was sent at all. deployBody
 * rebuilds the expected deploy JSON so that a case names only the members it sets. The soul cases
 * register GET and PATCH replies first, because skill set reads the current soul before it writes
 * it back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "internal/cli/agents/agents.h"
#include "internal/testsupport/command_fixture.h"

namespace orvanta::cli {
namespace {

using testing::FakeReply;

void writeFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Expected message for every deploy refusal that is a usage problem: a missing id, no source flag,
// or a blank --file.
const char* deployUsage =
    "usage: orvanta agents deploy <agent-id> (--file main.py | --manifest agent.json | --project "
    "./agent-dir|agent.zip) [--skill product.skill] [--agent-md Agent.md] [--memory text] "
    "[--memory-file memories.md] [--type simple_workflow|hermes|openclaw]";

// The deploy body with the members a case sets; the others at their empty values.
std::string deployBody(const std::string& agentMD, const std::string& entrypoint,
                       const std::string& files, const std::string& manifest,
                       const std::string& memories, const std::string& project,
                       const std::string& skills, const std::string& templateID,
                       const std::string& timeout, const std::string& type) {
  // Members are joined as raw JSON fragments, so callers pass quoted strings, null, {} or []
  // exactly as they must appear. Keys are in alphabetical order and runtime is always e2b, so any
  // difference in order or runtime fails the whole-string comparison.
  return R"({"agent_md":)" + agentMD + R"(,"entrypoint":)" + entrypoint + R"(,"files":)" + files +
         R"(,"manifest":)" + manifest + R"(,"memories":)" + memories + R"(,"project":)" + project +
         R"(,"runtime":"e2b","skills":)" + skills + R"(,"template_id":)" + templateID +
         R"(,"timeout_seconds":)" + timeout + R"(,"type":)" + type + "}";
}

// Adds deploy helpers to CommandTest, whose platform, ctx, dir and out() the cases use directly.
class AgentsDeployTest : public testing::CommandTest {
 protected:
  // Canned 200 reply for the version POST that the success cases need. The refusal cases leave it
  // out because they must fail before any request is sent.
  void acceptVersion() {
    platform.on("POST", "/v1/agents/a1/versions",
                FakeReply(200, R"({"data":{"id":"agv_1","agent_id":"a1","version":2}})"));
  }
  std::string run(const Words& words) {
    Status status = agents(ctx, words);
    // Returning an empty string for success means ASSERT_EQ(run(...), "") prints the command's own
    // error message when it fails.
    return status ? "" : status.error().message();
  }
  // The body of the one request sent.
  std::string sentBody() {
    auto requests = platform.requests();
    // Fails the case if zero or several requests went out, but still returns an empty body rather
    // than indexing past the end.
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? "" : requests[0].body;
  }
};

// With only --memory, every other member is sent at its empty value: empty strings, an empty files
// object, null manifest and project, an empty skills list and timeout 0. The plain output reports
// agv_1, agent a1 and number v2, taken from version 2 in the reply.
TEST_F(AgentsDeployTest, OneMemoryAndEmptyMembersOtherwise) {
  acceptVersion();
  ASSERT_EQ(run({"deploy", "a1", "--memory", "x"}), "");
  EXPECT_EQ(sentBody(), deployBody(R"("")", R"("")", "{}", "null", R"([{"content":"x"}])", "null",
                                   "[]", R"("")", "0", R"("")"));
  EXPECT_EQ(out(),
            "Agent version\n  version: agv_1\n  agent: a1\n  number: v2\nNext:\n"
            "  orvanta agents invoke a1 --input '{}'\n");
}

// Sets every deploy flag at once. The expected body shows: --file keyed by base name with the
// derived entrypoint python main.py; manifest keys re-sorted; the --memory item before
// --memory-file items, whose trailing newline is dropped and whose source_file is the base name;
// the --project directory mapped to name, filename and relative paths; skills sent as
// content_base64 plus filename; 90s sent as 90. With --json, the raw reply is printed.
TEST_F(AgentsDeployTest, EveryMemberFromItsFlag) {
  acceptVersion();
  writeFile(dir / "src/main.py", "print('hi')\n");
  writeFile(dir / "agent.json", R"({"persona":"careful","b":[1]})");
  writeFile(dir / "one.skill", "PK\x01");
  writeFile(dir / "two.zip", "");
  writeFile(dir / "Agent.md", "# Agent\n");
  writeFile(dir / "notes.md", "remember\n");
  writeFile(dir / "proj/a.py", "a");
  // --skill is given once as two words and once as --skill=value, so both forms must be accepted
  // and kept in order.
  ASSERT_EQ(run({"deploy",
                 "a1",
                 "--file",
                 dir / "src/main.py",
                 "--manifest",
                 dir / "agent.json",
                 "--skill",
                 dir / "one.skill",
                 "--skill=" + (dir / "two.zip"),
                 "--agent-md",
                 dir / "Agent.md",
                 "--memory",
                 "m",
                 "--memory-file",
                 dir / "notes.md",
                 "--project",
                 dir / "proj",
                 "--type",
                 "openclaw",
                 "--template-id",
                 "hermes",
                 "--timeout",
                 "90s",
                 "--json"}),
            "");
  EXPECT_EQ(sentBody(),
            deployBody(
                R"("# Agent\n")", R"("python main.py")", R"({"main.py":"print('hi')\n"})",
                R"({"b":[1],"persona":"careful"})",
                R"([{"content":"m"},{"content":"remember","metadata":{"source_file":"notes.md"}}])",
                R"({"filename":"proj","files":{"a.py":"a"},"name":"proj"})",
                R"([{"content_base64":"UEsB","filename":"one.skill"},)"
                R"({"content_base64":"","filename":"two.zip"}])",
                R"("hermes")", "90", R"("openclaw")"));
  EXPECT_EQ(out(), R"({"data":{"id":"agv_1","agent_id":"a1","version":2}})"
                   "\n");
}

// An explicit --entrypoint replaces the derived command, and an unparseable --timeout abc is sent
// as 0 rather than refused.
TEST_F(AgentsDeployTest, GivenEntrypointAndUnreadableTimeout) {
  acceptVersion();
  writeFile(dir / "main.py", "x");
  ASSERT_EQ(run({"deploy", "a1", "--file", dir / "main.py", "--entrypoint", "python -m app",
                 "--timeout", "abc"}),
            "");
  EXPECT_EQ(sentBody(), deployBody(R"("")", R"("python -m app")", R"({"main.py":"x"})", "null",
                                   "[]", "null", "[]", R"("")", "0", R"("")"));
}

// No reply is registered, and the final count shows that each refusal happens locally. A blank
// --file counts as no source. A JSON array manifest fails to decode into an object. A missing
// second skill fails the whole deploy even though the first one was readable. Non-UTF-8 source is
// refused, and .. is refused as an id.
TEST_F(AgentsDeployTest, RefusalsSendNothing) {
  writeFile(dir / "list.json", "[1]");
  writeFile(dir / "ok.skill", "s");
  writeFile(dir / "bin.py", "\xff");
  const std::pair<Words, std::string> cases[] = {
      {{"deploy"}, deployUsage},
      {{"deploy", "a1"}, deployUsage},
      {{"deploy", "a1", "--file", "  ", "--json"}, deployUsage},
      {{"deploy", "a1", "--manifest", dir / "list.json"},
       "invalid --manifest JSON: json: cannot decode array into an object"},
      {{"deploy", "a1", "--skill", dir / "ok.skill", "--skill", dir / "gone.skill"},
       "open " + (dir / "gone.skill") + ": No such file or directory"},
      {{"deploy", "a1", "--file", dir / "bin.py"},
       "read " + (dir / "bin.py") + ": not valid UTF-8 text"},
      {{"deploy", "..", "--memory", "x"}, "invalid id \"..\""},
  };
  for (const auto& [words, error] : cases) {
    Status status = agents(ctx, words);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), error);
  }
  EXPECT_EQ(platform.requestCount(), 0u);
}

// Reuses the deploy fixture's run helper and adds soul replies. patchBody scans every request
// because skill set sends a GET first.
class AgentsSoulTest : public AgentsDeployTest {
 protected:
  void acceptSoulEdits() {
    platform.on("PATCH", "/v1/agents/a1/soul", FakeReply(200, R"({"data":{"agent_id":"a1"}})"));
  }
  // Builds the GET soul reply around raw skills JSON, so a case can supply a list, an entry
  // without files, or null.
  void soulHas(const std::string& skills) {
    platform.on("GET", "/v1/agents/a1/soul",
                FakeReply(200, R"({"data":{"agent_id":"a1","skills":)" + skills + "}}"));
  }
  // Returns the first PATCH body. The marker "no PATCH" makes a missing write show up as a
  // readable mismatch.
  std::string patchBody() {
    for (const auto& request : platform.requests()) {
      if (request.method == "PATCH") return request.body;
    }
    return "no PATCH";
  }
};

// The help must start with the command line and summary, and must list memory among the
// subcommands.
TEST_F(AgentsSoulTest, WithoutWordsPrintsItsHelp) {
  ASSERT_EQ(run({"soul"}), "");
  EXPECT_EQ(out().rfind("orvanta agents soul\nRead or edit the editable soul", 0), 0u);
  EXPECT_NE(out().find("\n  memory         Append durable memory.\n"), std::string::npos);
}

// Runs the same GET twice. The plain form reports Agent.md as 0 bytes when the reply has no
// agent_md and adds next-step hints. The --json form then prints the raw reply.
TEST_F(AgentsSoulTest, GetPrintsTheSoul) {
  platform.on("GET", "/v1/agents/a1/soul", FakeReply(200, R"({"data":{"agent_id":"a1"}})"));
  ASSERT_EQ(run({"soul", "get", "a1"}), "");
  ASSERT_EQ(run({"soul", "get", "a1", "--json"}), "");
  EXPECT_EQ(out(),
            "Agent soul\n  agent: a1\n  Agent.md: 0 bytes\nNext:\n"
            "  orvanta agents soul agent-md set a1 ./Agent.md\n"
            "  orvanta agents soul skill set a1 <name> ./skills/<name>\n"
            "  orvanta agents invoke a1 --input '{}'\n"
            "{\"data\":{\"agent_id\":\"a1\"}}\n");
}

TEST_F(AgentsSoulTest, OneMemberEdits) {
  acceptSoulEdits();
  writeFile(dir / "SOUL.md", "Be <kind>\n");
  writeFile(dir / "m.json", R"({"z":1,"persona":"p"})");
  writeFile(dir / "null.json", "null");
  writeFile(dir / "mem.json", R"([{"content":"x","tags":["a"]}])");
  const std::pair<Words, std::string> cases[] = {
      {{"soul", "agent-md", "set", "a1", dir / "SOUL.md"},
       R"({"agent_md":"Be \u003ckind\u003e\n"})"},
      {{"soul", "manifest", "set", "a1", dir / "m.json"}, R"({"manifest":{"persona":"p","z":1}})"},
      {{"soul", "manifest", "set", "a1", dir / "null.json"}, R"({"manifest":null})"},
      {{"soul", "memory", "add", "a1", "--memory", " first ", "--memory-file", dir / "mem.json"},
       R"({"memories":[{"content":"first"},{"content":"x","tags":["a"]}]})"},
  };
  for (const auto& [words, body] : cases) {
    // Requests accumulate across runs, so they are cleared before each case counts them.
    platform.clearRequests();
    ASSERT_EQ(run(words), "");
    auto requests = platform.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "PATCH");
    EXPECT_EQ(requests[0].target, "/v1/agents/a1/soul");
    EXPECT_EQ(requests[0].body, body);
  }
}

// In soul get --json, the --json word sits where the id goes and is taken as the id, which is why
// a GET is registered for /v1/agents/--json/soul. After a1 in memory add it is a flag, so the raw
// PATCH reply is printed.
TEST_F(AgentsSoulTest, JSONCountsOnlyAfterTheLastPositionalWord) {
  acceptSoulEdits();
  platform.on("GET", "/v1/agents/--json/soul", FakeReply(200, R"({"data":{"agent_id":"a1"}})"));
  ASSERT_EQ(run({"soul", "get", "--json"}), "");
  ASSERT_EQ(run({"soul", "memory", "add", "a1", "--memory", "x", "--json"}), "");
  EXPECT_EQ(out().rfind("Agent soul\n  agent: a1\n", 0), 0u);
  EXPECT_TRUE(out().ends_with("\n{\"data\":{\"agent_id\":\"a1\"}}\n")) << out();
}

// The name is given with spaces and trimmed to research. node_modules is skipped, and nested files
// keep relative paths such as refs/a.md. An existing research entry is replaced where it stands
// and the others keep their place. A skill without files is sent back with files null, and a null
// skill list becomes a list holding only the new skill.
TEST_F(AgentsSoulTest, SkillSetReplacesInPlaceAndKeepsTheOthers) {
  acceptSoulEdits();
  writeFile(dir / "d/SKILL.md", "# Research\n");
  writeFile(dir / "d/refs/a.md", "a");
  writeFile(dir / "d/node_modules/x.js", "skipped");
  const std::string research =
      R"({"name":"research","files":{"SKILL.md":"# Research\n","refs/a.md":"a"}})";
  const std::pair<std::string, std::string> cases[] = {
      {R"([{"name":"alpha","files":{"SKILL.md":"a"}},{"name":"research","files":{"old":"o"}},)"
       R"({"name":"beta","files":{}}])",
       R"({"skills":[{"name":"alpha","files":{"SKILL.md":"a"}},)" + research +
           R"(,{"name":"beta","files":{}}]})"},
      {R"([{"name":"alpha"}])", R"({"skills":[{"name":"alpha","files":null},)" + research + "]}"},
      {"null", R"({"skills":[)" + research + "]}"},
  };
  for (const auto& [current, body] : cases) {
    platform.clearRequests();
    soulHas(current);
    ASSERT_EQ(run({"soul", "skill", "set", "a1", " research ", dir / "d"}), "");
    EXPECT_EQ(patchBody(), body) << current;
  }
}

// A single file path becomes a skill whose only file is SKILL.md, holding that file's content.
TEST_F(AgentsSoulTest, SkillSetFromOneFile) {
  acceptSoulEdits();
  writeFile(dir / "notes.md", "notes");
  soulHas("[]");
  ASSERT_EQ(run({"soul", "skill", "set", "a1", "notes", dir / "notes.md"}), "");
  EXPECT_EQ(patchBody(), R"({"skills":[{"name":"notes","files":{"SKILL.md":"notes"}}]})");
}

// No PATCH reply is registered, and each case must stop after the single GET. A reply without
// data, with null data, or that is not JSON is an invalid soul. Skills given as an object fail to
// decode. A 500 reply reports its status and body.
TEST_F(AgentsSoulTest, AnUnusableSoulStopsSkillSetBeforeTheWrite) {
  writeFile(dir / "d/SKILL.md", "s");
  const std::pair<FakeReply, std::string> cases[] = {
      {FakeReply(200, R"({"ok":true})"), "invalid soul response"},
      {FakeReply(200, R"({"data":null})"), "invalid soul response"},
      {FakeReply(200, "not json"), "invalid soul response"},
      {FakeReply(200, R"({"data":{"skills":{}}})"), "json: cannot decode response data"},
      {FakeReply(500, "down"), "request failed with status 500: down"},
  };
  for (const auto& [reply, error] : cases) {
    platform.clearRequests();
    platform.on("GET", "/v1/agents/a1/soul", reply);
    EXPECT_EQ(run({"soul", "skill", "set", "a1", "x", dir / "d"}), error);
    auto requests = platform.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
  }
}

// Every case fails before any request is sent. Wrong verbs and missing arguments give the usage
// line of their group. A blank name is refused, and so is a directory whose SKILL.md is only in a
// subdirectory. A whitespace-only memory file counts as no memory. A missing Agent.md reports the
// open error.
TEST_F(AgentsSoulTest, UsageAndLocalFailuresSendNothing) {
  writeFile(dir / "list.json", "[]");
  writeFile(dir / "blank.md", " \n");
  writeFile(dir / "nested/sub/SKILL.md", "s");
  const std::string skillUsage =
      "usage: orvanta agents soul skill set <agent-id> <name> <skill-dir|SKILL.md> [--json]";
  const std::string memoryUsage =
      "usage: orvanta agents soul memory add <agent-id> [--memory text] [--memory-file "
      "memories.json] [--json]";
  const std::pair<Words, std::string> cases[] = {
      {{"soul", "get"}, "usage: orvanta agents soul get <agent-id> [--json]"},
      {{"soul", "agent-md", "put", "a1", "f"},
       "usage: orvanta agents soul agent-md set <agent-id> <Agent.md> [--json]"},
      {{"soul", "agent-md", "set", "a1"},
       "usage: orvanta agents soul agent-md set <agent-id> <Agent.md> [--json]"},
      {{"soul", "manifest", "set", "a1"},
       "usage: orvanta agents soul manifest set <agent-id> <hermes.json> [--json]"},
      {{"soul", "manifest", "set", "a1", dir / "list.json"},
       "invalid manifest JSON: json: cannot decode array into an object"},
      {{"soul", "skill", "set", "a1", "x"}, skillUsage},
      {{"soul", "skill", "add", "a1", "x", "d"}, skillUsage},
      {{"soul", "skill", "set", "a1", "  ", dir / "nested"}, "skill name is required"},
      {{"soul", "skill", "set", "a1", "x", dir / "nested"},
       "skill directory must contain SKILL.md"},
      {{"soul", "memory", "add", "a1"}, memoryUsage},
      {{"soul", "memory", "set", "a1", "--memory", "x"}, memoryUsage},
      {{"soul", "memory", "add", "a1", "--memory-file", dir / "blank.md"}, memoryUsage},
      {{"soul", "agent-md", "set", "a1", dir / "missing.md"},
       "open " + (dir / "missing.md") + ": No such file or directory"},
  };
  for (const auto& [words, error] : cases) EXPECT_EQ(run(words), error);
  EXPECT_EQ(platform.requestCount(), 0u);
}

// Calls replaceSoulSkill directly. Every entry with a matching name is replaced, including the
// duplicate, and positions do not change. Matching is case-sensitive, so A is appended as a fourth
// entry.
TEST(AgentsSoulSkills, ReplaceKeepsOrderAndAppendsNewNames) {
  // Each test skill holds one file with empty content, so the file name alone shows which skill
  // ended up in a slot.
  auto skill = [](std::string name, std::string file) {
    return cliAgentSoulSkill{std::move(name), std::map<std::string, std::string>{{file, ""}}};
  };
  std::vector<cliAgentSoulSkill> current = {skill("a", "1"), skill("b", "2"), skill("a", "3")};
  auto replaced = replaceSoulSkill(current, skill("a", "new"));
  ASSERT_EQ(replaced.size(), 3u);
  EXPECT_EQ(replaced[0].Files->begin()->first, "new");
  EXPECT_EQ(replaced[1].Files->begin()->first, "2");
  EXPECT_EQ(replaced[2].Files->begin()->first, "new");
  auto appended = replaceSoulSkill(current, skill("A", "x"));
  ASSERT_EQ(appended.size(), 4u);
  EXPECT_EQ(appended[3].Name, "A");
}

}  // namespace
}  // namespace orvanta::cli
