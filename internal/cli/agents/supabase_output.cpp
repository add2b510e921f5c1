/*
 * Renders the replies of the Supabase tools as text. Each parser tries the bare shape first and
 * then named wrapper members, returning an empty optional when nothing fits. The format functions
 * turn parsed records into fixed-width tables or "name: value" fields, and the print functions
 * choose between the raw JSON, the formatted text and a fallback. Key values pass through
 * redactSecret in both the table and the JSON form unless reveal is set, and the API-key printer
 * refuses rather than fall back to an unmasked body.
 */
#include "internal/cli/agents/supabase_output.h"

#include <initializer_list>

#include "internal/cli/frame/output.h"
#include "internal/cli/frame/render_support.h"
#include "internal/support/plain_value.h"
#include "internal/support/text.h"
#include "internal/support/unicode_case.h"

namespace orvanta::cli {
namespace {

// Appended under the masked table only.
constexpr std::string_view supabaseRedactionNotice =
    "Values are redacted by default, including --json. Use --reveal only when you "
    "intentionally need full key values.";

// The bare list, else the first wrapper member holding a list. Every
// wrapper member present must hold a list of records, or the reply fits
// no shape; "null" is the empty list.
template <class R>
std::optional<std::vector<R>> parseSupabaseListShape(
    std::string_view body, std::initializer_list<std::string_view> wrappers) {
  auto parsed = parseJSON(body);
  if (!parsed) return std::nullopt;
  // A null reply means no items; e.g. "null" renders as "No Supabase projects.".
  if (parsed->is_null()) return std::vector<R>{};
  std::vector<R> list;
  // Per the tests, a list element that is null reads as an empty record, while one with a mistyped
  // member, such as {"name":5}, fails the whole list.
  if (readJSONList(*parsed, list)) return list;

  ObjectReader reader(*parsed);
  std::vector<std::optional<JSON>> members(wrappers.size());
  std::size_t index = 0;
  for (std::string_view name : wrappers) reader.any(name, members[index++]);
  // Fails for a reply that is neither a list nor an object, such as a bare string. Per the tests,
  // a null wrapper member is passed over and names match regardless of letter case, so "Projects"
  // is accepted.
  if (!reader.ok()) return std::nullopt;
  std::vector<std::optional<std::vector<R>>> lists(members.size());
  // All present wrappers are validated before one is chosen, so {"projects":[],"data":"x"} is
  // rejected even though "projects" alone would fit.
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (!members[i]) continue;
    std::vector<R> items;
    if (!readJSONList(*members[i], items)) return std::nullopt;
    lists[i] = std::move(items);
  }
  // The first present wrapper in the given order wins even when empty:
  // {"projects":[],"data":[...]} yields no projects.
  for (auto& candidate : lists) {
    if (candidate) return std::move(*candidate);
  }
  // An object with none of the wrappers, such as {}, fits no shape.
  return std::nullopt;
}

// The value of the last member named exactly `name`, or null.
const JSON& supabaseMemberOrNull(const JSON& object, std::string_view name) {
  // A function-local static, so the returned reference stays valid after the call.
  static const JSON null;
  const JSON* found = &null;
  // A full scan instead of a lookup keeps the last duplicate, and the comparison is
  // case-sensitive, unlike the wrapper lookup.
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it.key() == name) found = &it.value();
  }
  return *found;
}

// "<nil>" counts as missing, like empty text.
bool isSupabaseSummaryPart(std::string_view text) { return !text.empty() && text != "<nil>"; }

bool isSupabaseAPIKeyName(std::string_view name) {
  // Trimmed and lower-cased as Unicode, so " API_KEY " and a name spelled with the Kelvin sign
  // both match.
  std::string normalised = toLowerUnicode(trimSpace(name));
  return normalised == "api_key" || normalised == "key";
}

std::string supabaseProjectRef(const cliSupabaseProject& project) {
  // Ref first, then ID; per the tests a ref of blanks is skipped, so {"id":"id-only","ref":"  "}
  // shows "id-only".
  return firstNonEmpty({project.Ref, project.ID});
}

// "%-22s %-24s %-14s %-14s %s\n"
std::string supabaseProjectLine(std::initializer_list<std::string_view> cells) {
  // Widths cover the first four columns only; the last cell is unpadded so lines carry no trailing
  // blanks.
  return tableLine(cells, {22, 24, 14, 14});
}

// "%-18s %s\n"
std::string supabaseKeyLine(std::string_view name, std::string_view value) {
  return tableLine({name, value}, {18});
}

std::string supabaseAPIKeysTable(const std::vector<cliSupabaseAPIKey>& keys, bool reveal) {
  std::string text = supabaseKeyLine("NAME", "KEY");
  for (const cliSupabaseAPIKey& key : keys) {
    // api_key, then key, then prefix; e.g. api_key " " and an empty key fall to prefix
    // "sb_publishable_abc", masked to "sb_pub..._abc".
    std::string value = firstNonEmpty({key.APIKey, key.Key, key.Prefix});
    if (!value.empty() && !reveal) value = redactSecret(value);
    // The label falls back from name to type to the literal "key".
    text += supabaseKeyLine(firstNonEmpty({key.Name, key.Type, "key"}), value);
  }
  if (!reveal) text += std::string(supabaseRedactionNotice) + "\n";
  // Strips the newline after the last line so the printer controls the final one.
  return trimTrailingNewlines(text);
}

}  // namespace

std::optional<std::vector<cliSupabaseProject>> parseSupabaseProjects(std::string_view body) {
  return parseSupabaseListShape<cliSupabaseProject>(body, {"projects", "data"});
}

std::optional<std::vector<cliSupabaseAPIKey>> parseSupabaseAPIKeys(std::string_view body) {
  return parseSupabaseListShape<cliSupabaseAPIKey>(body, {"api_keys", "keys", "data"});
}

std::optional<cliSupabaseProject> parseSupabaseProject(std::string_view body) {
  auto parsed = parseJSON(body);
  if (!parsed) return std::nullopt;
  cliSupabaseProject bare;
  // The bare object is taken when it reads as a record and has an id, ref, name or organization,
  // so {"id":"p1","data":{...}} yields p1 and ignores data.
  if (readRecord(*parsed, bare) && looksLikeSupabaseProject(bare)) return bare;

  std::optional<cliSupabaseProject> project;
  std::optional<cliSupabaseProject> data;
  ObjectReader reader(*parsed);
  // Reached when the bare object fits no project; "project" is tried before "data", and a wrapper
  // that is not an object, such as {"project":"p"}, fails the reader.
  reader.nullableRecord("project", project).nullableRecord("data", data);
  if (!reader.ok()) return std::nullopt;
  if (project && looksLikeSupabaseProject(*project)) return project;
  if (data && looksLikeSupabaseProject(*data)) return data;
  return std::nullopt;
}

bool looksLikeSupabaseProject(const cliSupabaseProject& project) {
  // Status and region alone do not count, so {"data":{"status":"x"}} is rejected; a name of blanks
  // does count.
  return !project.ID.empty() || !project.Ref.empty() || !project.Name.empty() ||
         !project.OrganizationID.empty();
}

std::string supabaseDatabaseSummary(const JSON& database) {
  // Non-objects, null included, and {} give no summary.
  if (!database.is_object() || database.empty()) return "";
  std::string host = trimSpace(plainValue(supabaseMemberOrNull(database, "host")));
  std::string version = trimSpace(plainValue(supabaseMemberOrNull(database, "version")));
  bool hasHost = isSupabaseSummaryPart(host);
  bool hasVersion = isSupabaseSummaryPart(version);
  // E.g. host "db.host" and version "15.1" give "db.host (15.1)"; values go through plainValue, so
  // a numeric 15 gives "15".
  if (hasHost && hasVersion) return host + " (" + version + ")";
  if (hasHost) return host;
  if (hasVersion) return version;
  return "";
}

std::string redactSecret(std::string_view value) {
  std::string trimmed = trimSpace(value);
  // E.g. the 13 bytes "abcdefghijklm" give "abcdef...jklm", while 12 bytes give twelve "*", so at
  // most 10 bytes of a value are shown.
  if (trimmed.size() > 12) {
    return trimmed.substr(0, 6) + "..." + trimmed.substr(trimmed.size() - 4);
  }
  return std::string(trimmed.size(), '*');
}

void redactSupabaseAPIKeyValue(JSON& value) {
  // Pointers into the tree stay valid because the loop only reassigns string values and never adds
  // or removes members or elements.
  std::vector<JSON*> pending{&value};
  while (!pending.empty()) {
    JSON* node = pending.back();
    pending.pop_back();
    if (node->is_object()) {
      for (auto it = node->begin(); it != node->end(); ++it) {
        JSON& member = it.value();
        // A non-string member with a key name, such as "key":{...}, is descended into, and "key":5
        // is left as is; a top-level string is never masked.
        if (member.is_string() && isSupabaseAPIKeyName(it.key())) {
          member = redactSecret(member.get_ref<const std::string&>());
        } else {
          pending.push_back(&member);
        }
      }
    } else if (node->is_array()) {
      for (JSON& element : *node) pending.push_back(&element);
    }
  }
}

std::optional<std::string> redactSupabaseAPIKeysJSON(std::string_view body) {
  auto parsed = parseJSON(body);
  if (!parsed) return std::nullopt;
  redactSupabaseAPIKeyValue(*parsed);
  JSONWriter w;
  w.value(*parsed);
  auto encoded = w.finish();
  // Encoding failure yields an empty optional, which the printer turns into a refusal.
  if (!encoded) return std::nullopt;
  return std::move(*encoded);
}

std::optional<std::string> formatSupabaseProjectsListResponse(std::string_view body) {
  auto projects = parseSupabaseProjects(body);
  if (!projects) return std::nullopt;
  // An empty list prints a sentence instead of a bare header.
  if (projects->empty()) return std::string("No Supabase projects.");
  std::string text = supabaseProjectLine({"REF", "NAME", "STATUS", "REGION", "DATABASE"});
  for (const cliSupabaseProject& project : *projects) {
    // Names are cut to 24 bytes including "...", so a long name shows its first 21 bytes; status
    // and region are printed untrimmed.
    text += supabaseProjectLine({supabaseProjectRef(project), truncateText(project.Name, 24),
                                 project.Status, project.Region,
                                 supabaseDatabaseSummary(project.Database)});
  }
  return trimTrailingNewlines(text);
}

std::optional<std::string> formatSupabaseProjectCreateResponse(std::string_view body) {
  auto project = parseSupabaseProject(body);
  if (!project) return std::nullopt;
  std::string text = "Supabase project\n";
  // Per the tests, writeField leaves out empty or blank fields, so a project with only a ref
  // prints two lines.
  writeField(text, "ref", supabaseProjectRef(*project));
  writeField(text, "name", project->Name);
  writeField(text, "status", project->Status);
  writeField(text, "region", project->Region);
  writeField(text, "organization", project->OrganizationID);
  writeField(text, "database", supabaseDatabaseSummary(project->Database));
  return trimTrailingNewlines(text);
}

std::optional<std::string> formatSupabaseAPIKeysResponse(std::string_view body, bool reveal) {
  auto keys = parseSupabaseAPIKeys(body);
  if (!keys) return std::nullopt;
  if (keys->empty()) return std::string("No Supabase API keys.");
  return supabaseAPIKeysTable(*keys, reveal);
}

void printSupabaseProjectsListResponse(Console& console, std::string_view body, bool json) {
  // Per the tests, with json the body is printed unchanged; without it, an unrecognised reply is
  // printed as indented JSON, or as is when it is not JSON.
  printRendered(console, body, json, formatSupabaseProjectsListResponse);
}

void printSupabaseProjectCreateResponse(Console& console, std::string_view body, bool json) {
  printRendered(console, body, json, formatSupabaseProjectCreateResponse);
}

Status printSupabaseAPIKeysResponse(Console& console, std::string_view body, bool json,
                                    bool reveal) {
  // Reveal with --json prints the body verbatim, surrounding blanks included, without parsing it.
  if (json && reveal) {
    printJSON(console, body);
    return okStatus();
  }
  if (json) {
    // Masking works on any JSON shape, not only the key lists; only a body that is not JSON is
    // refused.
    std::optional<std::string> masked = redactSupabaseAPIKeysJSON(body);
    if (!masked) return Error(std::string(supabaseAPIKeysJSONRefusal));
    printJSON(console, *masked);
    return okStatus();
  }
  std::optional<std::string> table = formatSupabaseAPIKeysResponse(body, reveal);
  if (table) {
    console.out(*table);
    console.out("\n");
    return okStatus();
  }
  // Without reveal there is no unmasked fallback: an unrecognised shape is refused and nothing is
  // printed.
  if (!reveal) return Error(std::string(supabaseAPIKeysRefusal));
  // With reveal an unrecognised reply is printed reindented.
  printPrettyJSON(console, body);
  return okStatus();
}

}  // namespace orvanta::cli
