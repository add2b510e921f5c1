// Turning a descriptor and an input into exactly one platform request.
#include "internal/cli/tools/tool_runner.h"
#include "internal/support/plain_value.h"
#include "internal/support/text.h"
#include "internal/support/urlescape.h"

namespace orvanta::cli {
namespace {

// Resumes the search just past the inserted text, so a replacement that itself contains `from` is
// not replaced again and the loop ends.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Gives the value 0 to 15 of one hexadecimal digit in either letter case, or -1 for any other
// character, which callers treat as a broken escape.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One query component: "+" is a blank, %XX a byte; a broken escape fails.
std::optional<std::string> unescapeQueryComponent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] != '%') {
      out += text[i];
    } else {
      // Fails when fewer than two characters follow the '%'. For example, "%4" has size 2 and i =
      // 0, so 2 >= 2 and the whole component is rejected rather than kept as written.
      if (i + 2 >= text.size()) return std::nullopt;
      int high = hexDigit(text[i + 1]);
      int low = hexDigit(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      // Combines the two digits into one byte: "%2F" gives 2*16 + 15 = 47. Skipping two more
      // characters lands the loop after the escape.
      out += static_cast<char>(high * 16 + low);
      i += 2;
    }
  }
  return out;
}

// The query already in a path; pairs that do not parse are dropped.
queryValues parseQuery(std::string_view query) {
  queryValues values;
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    // With no '&' left, the rest becomes empty, which ends the loop after this pair.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    std::size_t eq = pair.find('=');
    auto name = unescapeQueryComponent(pair.substr(0, eq));
    auto value = unescapeQueryComponent(eq == std::string_view::npos ? std::string_view()
                                                                     : pair.substr(eq + 1));
    if (!name || !value) continue;
    values[*name].push_back(std::move(*value));
  }
  return values;
}

// Anything that is not an object is written as "{}", so a body is always a JSON object text; the
// writer's own failure is passed up.
Result<std::string> compactObject(const JSON& object) {
  JSONWriter w;
  w.value(object.is_object() ? object : JSON::object());
  return w.finish();
}

// The method is trimmed but keeps its case, so only an exact "GET" moves the leftover input into
// the query; "get" sends it as a body. A DELETE with no leftovers carries no body. Every other
// method sends the leftovers, even when they are "{}".
Result<toolRequest> templatedRequest(const JSON& input, const toolprotocol::ExecutionSpec& exec) {
  toolRequest req;
  req.Method = trimSpace(exec.Method);
  if (req.Method.empty()) req.Method = "POST";
  auto templated = pathFromTemplate(exec.Path, exec.PathParams, input);
  if (!templated) return templated.error();
  req.Path = std::move(templated->Path);
  const JSON& remaining = templated->Remaining;
  if (req.Method == "GET") {
    req.Path = addQueryValues(req.Path, remaining);
    return req;
  }
  // Body stays unset here, which is how a request with no body differs from one with an empty
  // object body.
  if (req.Method == "DELETE" && remaining.empty()) return req;
  auto body = compactObject(remaining);
  if (!body) return body.error();
  req.Body = std::move(*body);
  return req;
}

// The whole input goes under "input", and "confirm" appears only when it is true. The path is used
// as given, with no placeholder substitution, and falls back to the tool's invoke path built from
// its ID.
Result<toolRequest> capabilityRequest(const JSON& input, bool confirm,
                                      const toolprotocol::ToolSpec& tool) {
  toolRequest req;
  JSONWriter w;
  w.beginObject();
  if (confirm) w.member("confirm", true);
  w.member("input", input).endObject();
  auto body = w.finish();
  if (!body) return body.error();
  req.Body = std::move(*body);
  req.Path = trimSpace(tool.Execution.Path);
  if (req.Path.empty()) req.Path = "/v1/capabilities/" + tool.ID + "/invoke";
  req.Method = trimSpace(tool.Execution.Method);
  if (req.Method.empty()) req.Method = "POST";
  return req;
}

}  // namespace

// Input that is not an object is treated as an empty object. The execution type is compared
// exactly, an empty type means a capability call, and `confirm` reaches only capability bodies.
Result<toolRequest> requestForTool(const JSON& input, bool confirm,
                                   const toolprotocol::ToolSpec& tool) {
  static const JSON emptyInput = JSON::object();
  const JSON& object = input.is_object() ? input : emptyInput;
  const std::string& type = tool.Execution.Type;
  if (type == "http" || type == "workflow") return templatedRequest(object, tool.Execution);
  if (type == "capability" || type.empty()) return capabilityRequest(object, confirm, tool);
  return Error("unsupported execution type " + quote(type));
}

// Remaining starts as a copy of the input, and each listed parameter is removed from it once
// substituted. The parameter must be present under exactly that name and its plain text must not
// be blank; a null passes because its plain text is not blank. Placeholders that are not listed
// stay in the path.
Result<templatedPath> pathFromTemplate(std::string_view pathTemplate,
                                       const std::vector<std::string>& pathParams,
                                       const JSON& input) {
  if (trimSpaceView(pathTemplate).empty()) return Error("tool execution path is required");
  templatedPath out{std::string(pathTemplate),
                    input.is_object() ? copyJSON(input) : JSON::object()};
  for (const std::string& name : pathParams) {
    auto member = out.Remaining.find(name);
    auto original = input.is_object() ? input.find(name) : input.end();
    // The value is read from the caller's input, not from Remaining, so the check and the
    // substitution see the same value even after an erase.
    if (original == input.end() || trimSpace(plainValue(*original)).empty()) {
      return Error("input." + name + " is required");
    }
    // Every occurrence of "{name}" is replaced, and the value is path-escaped so a '/' in it stays
    // inside one segment ("x/y" becomes "x%2Fy").
    replaceAll(out.Path, "{" + name + "}", escapePathSegment(plainValue(*original)));
    if (member != out.Remaining.end()) out.Remaining.erase(member);
  }
  return out;
}

// Nulls add nothing, and arrays are flattened recursively, so [2,[3,null]] adds "2" and then "3".
// Any other value, objects included, is added as its plain text.
void addQueryValue(queryValues& query, const std::string& name, const JSON& value) {
  if (value.is_null()) return;
  if (value.is_array()) {
    for (const JSON& element : value) addQueryValue(query, name, element);
    return;
  }
  query[name].push_back(plainValue(value));
}

// A non-object or empty `remaining` leaves the path exactly as given, along with its query.
// Otherwise the existing query is parsed, which drops any pair that does not parse, and the new
// values are added after the existing ones of the same name. Names are trimmed, and blank names
// are skipped.
std::string addQueryValues(std::string_view path, const JSON& remaining) {
  if (!remaining.is_object() || remaining.empty()) return std::string(path);
  // Everything before the first '?' is the base; the rest is taken as the existing query.
  std::size_t mark = path.find('?');
  std::string_view base = path.substr(0, mark);
  queryValues query;
  if (mark != std::string_view::npos) query = parseQuery(path.substr(mark + 1));
  for (auto it = remaining.begin(); it != remaining.end(); ++it) {
    std::string name = trimSpace(it.key());
    if (!name.empty()) addQueryValue(query, name, it.value());
  }
  std::string encoded = encodeQuery(query);
  // When nothing survives, for example "/p?" with only null values, the bare base is returned with
  // no dangling '?'.
  if (encoded.empty()) return std::string(base);
  return std::string(base) + "?" + encoded;
}

}  // namespace orvanta::cli
