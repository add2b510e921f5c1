// The pure parts of the tool runner: request building, reply reading and
// dotted paths.
#include <gtest/gtest.h>

#include "internal/cli/tools/tool_runner.h"
#include "internal/support/json_record_scan.h"
#include "internal/support/text.h"
#include "internal/testsupport/captured_console.h"

namespace orvanta::cli {
namespace {

using testing::CapturedConsole;
using toolprotocol::ToolSpec;

// A parse failure is recorded against the current test and gives a default JSON value, so the test
// reports the bad text and goes on.
JSON json(std::string_view text) {
  auto parsed = parseJSON(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed ? std::move(*parsed) : JSON();
}

// A writer failure is shown as "<message>", so it surfaces in the EXPECT output instead of
// aborting the test.
std::string compact(const JSON& value) {
  JSONWriter w;
  w.value(value);
  auto text = w.finish();
  return text ? *text : "<" + text.error().message() + ">";
}

// The fixed ID matters only to capability requests; templated requests never read it.
ToolSpec httpTool(std::string method, std::string path, std::vector<std::string> params) {
  ToolSpec tool;
  tool.ID = "items.get";
  tool.Execution.Type = "http";
  tool.Execution.Method = std::move(method);
  tool.Execution.Path = std::move(path);
  tool.Execution.PathParams = std::move(params);
  return tool;
}

struct RequestCase {
  const char* name;
  ToolSpec tool;
  const char* input;
  bool confirm;
  const char* method;
  const char* path;
  // Unset means the request must carry no body at all, which is not the same as an empty object
  // body.
  std::optional<std::string> body;
};

TEST(RequestForTool, BuildsOneRequestPerExecutionType) {
  // The blank in "id" tests path escaping, the array tests repeated query names, and the null
  // "skip" is dropped from a query but kept in a body.
  const char* itemInput = R"({"id":"a b","limit":5,"tags":["x","y"],"skip":null})";
  ToolSpec capability;
  capability.ID = "web.search";
  ToolSpec capabilityWithPath = capability;
  // A capability whose method and path are padded with blanks, to show that both are trimmed and
  // the path is left untemplated.
  capabilityWithPath.Execution = {"capability", " PUT ", " /v1/x/{id} ", "", {}, {}, ""};
  // In the POST case, confirm is true but the body has no "confirm" member, because only
  // capability bodies carry it. The unlisted-placeholder case also shows that 1000000 becomes
  // "1e+06" as plain text, with its '+' escaped to %2B in the query.
  const RequestCase cases[] = {
      {"GET puts leftovers into the query", httpTool("GET", "/v1/items/{id}?fields=a", {"id"}),
       itemInput, false, "GET", "/v1/items/a%20b?fields=a&limit=5&tags=x&tags=y", std::nullopt},
      {"POST sends leftovers as the body", httpTool(" POST ", "/v1/items/{id}?fields=a", {"id"}),
       itemInput, true, "POST", "/v1/items/a%20b?fields=a",
       R"({"limit":5,"skip":null,"tags":["x","y"]})"},
      {"empty method is POST", httpTool("", "/v1/items", {}), "{}", false, "POST", "/v1/items",
       "{}"},
      {"DELETE without leftovers has no body", httpTool("DELETE", "/v1/items/{id}", {"id"}),
       R"({"id":"a"})", false, "DELETE", "/v1/items/a", std::nullopt},
      {"DELETE with leftovers sends them", httpTool("DELETE", "/v1/items/{id}", {"id"}),
       R"({"id":"a","force":true})", false, "DELETE", "/v1/items/a", R"({"force":true})"},
      {"method is not upper-cased", httpTool("get", "/v1/items", {}), R"({"q":1})", false, "get",
       "/v1/items", R"({"q":1})"},
      {"unlisted placeholders stay", httpTool("GET", "/v1/{a}/{b}", {"a"}),
       R"({"a":"x/y","n":1000000})", false, "GET", "/v1/x%2Fy/{b}?n=1e%2B06", std::nullopt},
      {"workflow is templated",
       [] {
         // The "workflow" type goes through the same templating as "http"; the number 7 is
         // substituted as its plain text, and a POST with no leftovers still sends "{}".
         ToolSpec t = httpTool("POST", "/v1/w/{id}", {"id"});
         t.Execution.Type = "workflow";
         return t;
       }(),
       R"({"id":7})", false, "POST", "/v1/w/7", "{}"},
      {"capability with an empty path", capability, "{}", true, "POST",
       "/v1/capabilities/web.search/invoke", R"({"confirm":true,"input":{}})"},
      {"capability path and method trimmed, no substitution", capabilityWithPath,
       R"({"id":"q","b":[1]})", false, "PUT", "/v1/x/{id}", R"({"input":{"b":[1],"id":"q"}})"},
  };
  for (const auto& c : cases) {
    auto req = requestForTool(json(c.input), c.confirm, c.tool);
    // ASSERT stops at the first case that fails to build, since the checks that follow would
    // dereference an error.
    ASSERT_TRUE(req.ok()) << c.name << ": " << req.error().message();
    EXPECT_EQ(req->Method, c.method) << c.name;
    EXPECT_EQ(req->Path, c.path) << c.name;
    EXPECT_EQ(req->Body, c.body) << c.name;
  }
}

TEST(RequestForTool, RefusesMissingParametersAndUnknownTypes) {
  ToolSpec tool = httpTool("GET", "/v1/items/{id}", {"id"});
  // A missing key, a blank value and a key in another letter case all give the same error, because
  // the lookup is exact and the value is trimmed.
  const std::pair<const char*, const char*> missing[] = {
      {"{}", "input.id is required"},
      {R"({"id":"  "})", "input.id is required"},
      {R"({"ID":"a"})", "input.id is required"},
  };
  for (const auto& [input, message] : missing) {
    auto req = requestForTool(json(input), false, tool);
    ASSERT_FALSE(req.ok()) << input;
    EXPECT_EQ(req.error().message(), message);
  }
  // A null parameter is accepted: its plain text "<nil>" is not blank, and it is substituted
  // path-escaped.
  auto nullID = requestForTool(json(R"({"id":null})"), false, tool);
  ASSERT_TRUE(nullID.ok());
  EXPECT_EQ(nullID->Path, "/v1/items/%3Cnil%3E");

  // A blank template is refused before any parameter is looked at.
  ToolSpec blank = httpTool("GET", "  ", {});
  EXPECT_EQ(requestForTool(JSON::object(), false, blank).error().message(),
            "tool execution path is required");
  // An unknown type is refused with its name quoted; the request is never built.
  ToolSpec local;
  local.Execution.Type = "local";
  EXPECT_EQ(requestForTool(JSON::object(), false, local).error().message(),
            "unsupported execution type \"local\"");
}

TEST(AddQueryValues, MergesWithTheExistingQueryInSortedOrder) {
  // The cases show that empty leftovers keep the path verbatim, while merging drops the broken
  // "a=%zz" pair and writes names in sorted order. Nested arrays are flattened, while nulls and
  // blank names vanish. An object value is sent as its plain "map[...]" text, a name is trimmed, a
  // blank becomes '+' and '&' becomes %26.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"/p", "{}", "/p"},
      {"/p?z=1", "{}", "/p?z=1"},
      {"/p?z=1&a=%zz&b=2", R"({"a":"x"})", "/p?a=x&b=2&z=1"},
      {"/p?k=1", R"({"k":[2,[3,null]]," ":"x","n":null})", "/p?k=1&k=2&k=3"},
      {"/p?", R"({"n":null})", "/p"},
      {"/p", R"({" q ":"a b&c","o":{"b":1,"a":true}})", "/p?o=map%5Ba%3Atrue+b%3A1%5D&q=a+b%26c"},
  };
  for (const auto& [path, remaining, want] : cases) {
    EXPECT_EQ(addQueryValues(path, json(remaining)), want) << path << " " << remaining;
  }
}

TEST(ToolResultFromRaw, TakesDataAndStatusFromTheReply) {
  ToolSpec tool;
  tool.ID = "t";
  tool.Execution.Type = "capability";
  tool.Output.Next = {{"next.tool", "", ""}};

  // A reply that is not JSON becomes a JSON string as its data, with no status. The raw text is
  // kept as given, Meta records the execution type, and Next comes from the tool's output rules.
  toolCallResult word = toolResultFromRaw("queued", tool);
  ASSERT_TRUE(word.Data.has_value());
  EXPECT_EQ(compact(*word.Data), R"("queued")");
  EXPECT_EQ(word.Status, "");
  EXPECT_EQ(word.Raw, "queued");
  EXPECT_EQ(compact(word.Meta), R"({"execution_type":"capability"})");
  ASSERT_EQ(word.Next.size(), 1u);

  // An explicit null data member and a top-level null both leave Data unset.
  EXPECT_FALSE(toolResultFromRaw(R"({"data":null,"status":"x"})", tool).Data.has_value());
  EXPECT_FALSE(toolResultFromRaw("null", tool).Data.has_value());
  // The member is looked up as written: "Data" is no data member.
  EXPECT_EQ(compact(*toolResultFromRaw(R"({"Data":{"a":1}})", tool).Data), R"({"Data":{"a":1}})");
  EXPECT_EQ(compact(*toolResultFromRaw(R"([1,"two"])", tool).Data), R"([1,"two"])");
  // With no data member, the whole object is the data, and its status is read from the top level
  // and trimmed.
  toolCallResult whole = toolResultFromRaw(R"({"status":" queued ","id":1})", tool);
  EXPECT_EQ(compact(*whole.Data), R"({"id":1,"status":" queued "})");
  EXPECT_EQ(whole.Status, "queued");
  // The status is also found under data.job.status, and one level deeper under
  // data.data.job.status.
  EXPECT_EQ(toolResultFromRaw(R"({"data":{"job":{"status":"Running"}}})", tool).Status, "Running");
  EXPECT_EQ(toolResultFromRaw(R"({"data":{"data":{"job":{"status":"x"}}}})", tool).Status, "x");
}

TEST(DottedPaths, WalkObjectsAndListsExactly) {
  JSON data = json(R"({"data":[{"task_id":"t1"}],"job":{"id":1234567,"n":null,"e":""},
                       "list":[],"flag":false,"Name":"x"})");
  // Numbers come back in exponent form, keys are case-sensitive, and an index out of range, a
  // negative index, an empty segment or a blank path all give "". A false boolean is written
  // "false".
  EXPECT_EQ(stringAtPath(data, "data.0.task_id"), "t1");
  EXPECT_EQ(stringAtPath(data, "job.id"), "1.234567e+06");
  EXPECT_EQ(stringAtPath(data, "name"), "");
  EXPECT_EQ(stringAtPath(data, "data.1.task_id"), "");
  EXPECT_EQ(stringAtPath(data, "data.-1"), "");
  EXPECT_EQ(stringAtPath(data, "job..id"), "");
  EXPECT_EQ(stringAtPath(data, " "), "");
  EXPECT_EQ(stringAtPath(data, "flag"), "false");
  // valueAtPath points at a member that holds null, but gives nullptr for any step past it.
  ASSERT_NE(valueAtPath(data, "job.n"), nullptr);
  EXPECT_TRUE(valueAtPath(data, "job.n")->is_null());
  EXPECT_EQ(valueAtPath(data, "job.n.x"), nullptr);
  // hasValueAtPath counts null, an empty string and an empty list as no value, but counts false
  // and a non-empty list as values.
  EXPECT_FALSE(hasValueAtPath(data, "job.n"));
  EXPECT_FALSE(hasValueAtPath(data, "job.e"));
  EXPECT_FALSE(hasValueAtPath(data, "list"));
  EXPECT_TRUE(hasValueAtPath(data, "flag"));
  EXPECT_TRUE(hasValueAtPath(data, "data"));

  // "data." paths are retried without that first part.
  JSON top = json(R"({"task_id":"t2","url":"u"})");
  // Here "data.task_id" succeeds only through the retry without "data.", because the top level
  // holds task_id directly.
  EXPECT_EQ(firstStringAtPaths(top, {"data.0.task_id", "data.task_id"}), "t2");
  EXPECT_TRUE(hasValueAtAnyPath(top, {"data.result", "data.url"}));
  EXPECT_FALSE(hasValueAtAnyPath(top, {"data.result"}));
  // A null document gives "" rather than failing.
  EXPECT_EQ(firstStringAtPaths(JSON(), {"data.id"}), "");
}

TEST(StatusTests, CompareTrimmedAndLowerCased) {
  toolprotocol::WaitSpec rule;
  // With both lists empty every status is terminal. With only pending statuses, everything not
  // listed as pending is terminal. Once a terminal list exists, only the statuses it names are
  // terminal. Statuses are compared trimmed and in lower case.
  EXPECT_TRUE(isTerminalStatus("", rule));  // both lists empty: everything is terminal
  rule.PendingStatuses = {"Queued "};
  EXPECT_FALSE(isTerminalStatus(" QUEUED", rule));
  EXPECT_TRUE(isTerminalStatus("other", rule));
  rule.TerminalStatuses = {"done"};
  EXPECT_FALSE(isTerminalStatus("other", rule));
  EXPECT_TRUE(isTerminalStatus("DONE", rule));
  EXPECT_TRUE(stringInSlice(" A ", {"b", "a"}));
  EXPECT_FALSE(stringInSlice("a", {}));
}

TEST(ParseToolList, OneWronglyTypedMemberMakesTheCatalogUnrecognised) {
  // One member of the wrong type, here a string where tags are a list, rejects the whole catalog
  // rather than dropping that one tool.
  EXPECT_FALSE(parseToolList(R"({"data":[{"id":"a"},{"id":"b","tags":"x"}]})").has_value());
  EXPECT_FALSE(parseToolList(R"({"data":null})").has_value());
  EXPECT_FALSE(parseToolList(R"({"data":{}})").has_value());
  EXPECT_FALSE(parseToolList("not json").has_value());
  // "Data" is accepted in another letter case, and a null element still takes a slot, so two
  // descriptors come back.
  auto list = parseToolList(R"({"Data":[{"id":"a"},null]})");
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].ID, "a");
  // A detail without an id is rejected.
  EXPECT_FALSE(parseToolDetail(R"({"data":{"name":"no id"}})").has_value());
  EXPECT_EQ(parseToolDetail(R"({"data":{"id":"x"}})")->ID, "x");
  // An empty capability list is valid, but a reply without a data member is not.
  EXPECT_TRUE(parseCapabilitiesList(R"({"data":[]})")->empty());
  EXPECT_FALSE(parseCapabilitiesList(R"({"other":[]})").has_value());
}

// A descriptor with every member set, twice with member names in other
// letter cases; the catalog read straight from the text holds what the
// tree reader makes of it, member for member.
TEST(ParseToolList, ReadsEveryMemberOfTheDescriptorsAsTheTreeDoes) {
  const std::string tool = R"({"id":"svc.t","name":"T \u00e9","kind":"invoke","provider":"p",
      "description":"d\nline","endpoint":"/e","method":"GET","service_id":"s","category":"c",
      "aliases":["a",null],"action":"read","tags":["x"],"pricing":"1 credit","cost_credits":0,
      "input":{"q":1},"input_example":{"q":"cats","deep":{"n":[1,2]}},"input_schema":{"type":"object"},
      "input_contract":{"a":{}},"output_contract":{"b":[]},"error_contract":{"c":null},
      "runtime_env":{"KEY":{"description":"k","secret":true,"server_only":true,"injected_by":"x"},"NONE":null},
      "secret_policy":["never log"],"examples":[{"name":"e","description":"ed","input":{"q":2}},null],
      "generated_app_usage_notes":["n"],"side_effects":true,"requires_confirmation":true,
      "policy":{"read_only":true,"costly":true,"side_effects":true,"destructive":true,
        "secret_bearing":true,"requires_confirmation":true,"requires_provider_connection":true,
        "provider_connection":"gh","platform_managed":true,"notes":["pn"]},
      "availability":{"status":"available","reason":"r","requirements":["login"]},
      "resource_effects":[{"action":"create","resource":"db","resource_id_param":"id",
        "provider":"p","side_effects":true,"destructive":false}],
      "execution":{"type":"http","method":"POST","path":"/v1/x/{id}","capability_id":"cap",
        "path_params":["id"],"query_params":["q"],"body_mode":"json"},
      "wait":{"supported":true,"poll_method":"GET","poll_path":"/j/{job_id}","id_paths":["data.id"],
        "status_path":"data.status","result_paths":["data.url"],"pending_statuses":["queued"],
        "terminal_statuses":["done"],"failure_statuses":["failed"],"action_statuses":["act"]},
      "output":{"next":[{"tool_id":"n","command":"c","description":"nd"}]},"unknown":[1,{"x":2}]})";
  std::string shouted = tool;
  // Only the first occurrence of each quoted name is upper-cased. The upper-case text has the same
  // length, so replacing upper.size() characters swaps the name exactly.
  for (const char* name : {"\"id\"", "\"execution\"", "\"poll_path\"", "\"runtime_env\""}) {
    std::string upper = toUpperAscii(name);
    shouted.replace(shouted.find(name), upper.size(), upper);
  }
  // A meta member before data, and a null between the two tools, check that the scan skips other
  // members and keeps the null's slot.
  const std::string body = "{\"meta\":{\"n\":3},\"data\":[" + tool + ",null," + shouted + "]}";

  auto tree = parseJSON(body);
  ASSERT_TRUE(tree);
  std::vector<toolprotocol::ToolSpec> expected;
  // The expected descriptors come from the tree reader, so the text scan is judged against it
  // member for member through their encodings.
  ASSERT_TRUE(readJSONList((*tree)["data"], expected));
  auto list = parseToolList(body);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  for (std::size_t i = 0; i < list->size(); ++i) {
    EXPECT_EQ(*encodeJSON((*list)[i]), *encodeJSON(expected[i])) << i;
  }
  // The descriptor with upper-cased member names reads the same as the original.
  EXPECT_EQ(*encodeJSON((*list)[0]), *encodeJSON((*list)[2]));
  EXPECT_EQ((*list)[0].RuntimeEnv.at("KEY").InjectedBy, "x");
  EXPECT_EQ((*list)[0].Wait.PollPath, "/j/{job_id}");
  // A cost of zero is kept as zero, not treated as absent.
  EXPECT_EQ((*list)[0].CostCredits, 0.0);
  // The scan read it alone, without falling back to the tree.
  int taken = 0;
  auto count = [&](toolprotocol::ToolSpec&&) { ++taken; };
  // Counting the records handed to the callback shows that the scan alone read all three records.
  EXPECT_TRUE(recordscan::scanMemberList<toolprotocol::ToolSpec>(body, "data", count));
  EXPECT_EQ(taken, 3);
}

TEST(ToolSpecFromCapability, MakesACapabilityDescriptorWithTheBuiltInWaitRules) {
  cliCapability record;
  record.ID = "cloudflare.worker";
  record.Kind = "provision";
  record.CostCredits = 0;
  record.Input = json(R"({"name":"w","size":2})");
  // With no endpoint or method, the capability gets POST and its invoke path, a "provision" kind
  // gets the provisioning job poll path, and an input schema derived from Input. Here the string
  // member gets an example and the number member a type, with extra properties allowed.
  ToolSpec tool = toolSpecFromCapability(record);
  EXPECT_EQ(tool.Kind, "provision");
  EXPECT_EQ(tool.Execution.Method, "POST");
  EXPECT_EQ(tool.Execution.Path, "/v1/capabilities/cloudflare.worker/invoke");
  EXPECT_EQ(tool.Execution.BodyMode, "capability_input");
  EXPECT_EQ(tool.Execution.CapabilityID, "cloudflare.worker");
  EXPECT_EQ(tool.Wait.PollPath, "/v1/provisioning/jobs/{job_id}");
  EXPECT_EQ(compact(tool.InputSchema),
            R"({"additionalProperties":true,"properties":{"name":{"example":"w",)"
            R"("type":"string"},"size":{"type":"number"}},"type":"object"})");

  // The kind is trimmed in the descriptor, but the wait rule compares the untrimmed kind, so no
  // wait is set up. The endpoint and method are trimmed, and the method keeps its case.
  record.Kind = " provision ";  // the wait rule wants the kind exactly
  record.Endpoint = " /v1/custom ";
  record.Method = " put ";
  tool = toolSpecFromCapability(record);
  EXPECT_EQ(tool.Kind, "provision");
  EXPECT_FALSE(tool.Wait.Supported);
  EXPECT_EQ(tool.Execution.Path, "/v1/custom");
  EXPECT_EQ(tool.Execution.Method, "put");

  // Resetting the record shows that an empty kind becomes "capability", and that a video ID gets
  // the media wait rules, with the poll path built from the part after "video.".
  record = cliCapability{};
  record.ID = "video.sora2-new";
  tool = toolSpecFromCapability(record);
  EXPECT_EQ(tool.Kind, "capability");
  EXPECT_EQ(tool.Wait.PollPath, "/v1/videos/sora2-new/tasks/{job_id}");
  EXPECT_TRUE(isTerminalStatus("3", tool.Wait));
  EXPECT_EQ(tool.Wait.ResultPaths.size(), 16u);
  EXPECT_EQ(compact(tool.InputExample), "{}");
  // "3" is a failure status for the image rules but not for the video ones. The media lookup is
  // case-sensitive, so "Video." finds nothing.
  EXPECT_FALSE(stringInSlice("3", fallbackMediaWaitSpec("video.sora2-new")->FailureStatuses));
  EXPECT_TRUE(stringInSlice("3", fallbackMediaWaitSpec("image.nanobanana2")->FailureStatuses));
  EXPECT_EQ(fallbackMediaWaitSpec("video.veo-3.1")->ResultPaths.size(), 16u);
  EXPECT_EQ(fallbackMediaWaitSpec("image.gpt-image-2")->ResultPaths.size(), 12u);
  EXPECT_FALSE(fallbackMediaWaitSpec("Video.veo-3.1").has_value());
}

TEST(PrintToolDataEnvelope, WritesOneCompactLine) {
  CapturedConsole captured;
  ASSERT_TRUE(printToolDataEnvelope(captured, "t", "", json(R"({"x":"<a>"})"), {},
                                    JSON{{"execution_type", "capability"}})
                  .ok());
  ASSERT_TRUE(
      printToolDataEnvelope(captured, "", "ok", JSON::array(), {{"n", "", ""}}, JSON()).ok());
  EXPECT_EQ(captured.stdoutText(),
            "{\"ok\":true,\"tool_id\":\"t\",\"data\":{\"x\":\"\\u003ca\\u003e\"},"
            "\"meta\":{\"execution_type\":\"capability\"}}\n"
            "{\"ok\":true,\"status\":\"ok\",\"data\":[],\"next\":[{\"tool_id\":\"n\"}]}\n");
}

TEST(RefuseRequestPath, AcceptsOnlyPathsThatBeginWithASlash) {
  // Any path not starting with "/" is refused, including one with a leading blank and the empty
  // path.
  for (const char* bad : {"", ".evil.test/x", "@evil.test/x", " /v1", "v1/x", ":8080/x"}) {
    EXPECT_TRUE(refuseRequestPath(bad).has_value()) << bad;
  }
  EXPECT_EQ(refuseRequestPath("@evil.test/x")->message(),
            "refusing request path \"@evil.test/x\": it must begin with \"/\"");
  EXPECT_FALSE(refuseRequestPath("/v1/x").has_value());
}

}  // namespace
}  // namespace orvanta::cli
