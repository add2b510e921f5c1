/*
 * Collects validation findings for a manifest's operations in two phases. take records a trimmed
 * summary per operation and, right away, every message decidable from that operation alone; what
 * depends on the manifest's env and secrets is stored as a compact Note whose name is interned in
 * nameNumbers_ and names_. settle replays the notes against the finished ManifestFields, adds
 * duplicate-id and default-operation messages, and moves the summaries into the report. notes_
 * must stay grouped by ascending operation: take keeps this by attributing every note to the last
 * summary, forget by trimming from the back.
 */
#include "internal/dynamicservice/operation_checks.h"

#include <algorithm>
#include <numeric>

#include "internal/dynamicservice/patterns.h"
#include "internal/dynamicservice/url.h"
#include "internal/foundation/types.h"
#include "internal/support/text.h"

namespace orvanta::dynamicservice {
namespace {

// Where a reference was found, by the note's place.
constexpr std::string_view referencePlaces[] = {".url", ".headers", ".query", ".body_template"};
// Index of ".url" in referencePlaces; noteReferences also walks the URL as place 0, so both kinds
// of URL note print the same path.
constexpr std::uint8_t urlPlace = 0;

std::string operationPath(std::size_t index) { return "operations[" + std::to_string(index) + "]"; }

std::string summaryMethod(const OperationSpec& op) {
  const std::string method = toUpperAscii(trimSpace(op.execution.method));
  // An empty method counts as POST for both the allowed-method check and the summary.
  return method.empty() ? "POST" : method;
}

bool isHTTPDefault(const EnvSpec& env) {
  return env.default_ && env.default_->is_string() &&
         env.default_->get_ref<const std::string&>().starts_with("http://");
}

// The trimmed references of a value, in order: texts by their matches, maps
// by ascending key (the key, then its value), lists element by element.
// Walks with an explicit stack, however deep the value.
void gatherReferences(const JSON& value, std::vector<std::string>& out) {
  struct Item {
    const JSON* value;
    const std::string* key;  // set for a map key
  };
  // Each item is either a value or a map key; key items have a null value pointer.
  std::vector<Item> stack{{&value, nullptr}};
  while (!stack.empty()) {
    Item item = stack.back();
    stack.pop_back();
    if (item.key != nullptr || item.value->is_string()) {
      const std::string& text =
          item.key != nullptr ? *item.key : item.value->get_ref<const std::string&>();
      for (std::string_view captured : templateReferences(text)) out.push_back(trimSpace(captured));
    } else if (item.value->is_array()) {
      // Elements are pushed in reverse so the first element is popped, and its references emitted,
      // first.
      for (auto it = item.value->rbegin(); it != item.value->rend(); ++it) {
        stack.push_back({&*it, nullptr});
      }
    } else if (item.value->is_object()) {
      const auto& members = item.value->get_ref<const JSON::object_t&>();
      std::vector<const JSON::object_t::value_type*> sorted;
      sorted.reserve(members.size());
      for (const auto& member : members) sorted.push_back(&member);
      std::sort(sorted.begin(), sorted.end(),
                [](const auto* a, const auto* b) { return a->first > b->first; });
      for (const auto* member : sorted) {  // descending: the smallest key comes off first
        stack.push_back({&member->second, nullptr});
        // The key is pushed after its value so it pops first: for keys a and b the order is a's
        // key, a's value, b's key, b's value.
        stack.push_back({nullptr, &member->first});
      }
    }
  }
}

std::vector<std::string> sortedKeys(const JSON& map) {
  std::vector<std::string> keys;
  if (!map.is_object()) return keys;
  for (const auto& member : map.get_ref<const JSON::object_t&>()) keys.push_back(member.first);
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace

void OperationChecks::take(std::size_t index, const OperationSpec& op) {
  // Taking an earlier index again drops that operation and every later one, with their notes and
  // messages, before it is recorded anew.
  if (index < summaries_.size()) forget(index);
  const std::string p = operationPath(index);
  // The summary is appended before any message because message and note attribute themselves to
  // the last summary.
  Taken& summary = summaries_.emplace_back();
  summary.id = trimSpace(op.id);
  summary.action = trimSpace(op.action);
  summary.method = summaryMethod(op);
  summary.url = trimSpace(op.execution.url);

  if (summary.id.empty()) {
    message(p + ".id is required");
  } else if (!matchesOperationSlug(summary.id)) {
    message(p + ".id " + quote(summary.id) + " must be a lower-case operation slug");
  }
  if (trimSpace(op.name).empty()) message(p + ".name is required");
  if (trimSpace(op.description).empty()) message(p + ".description is required");
  // Checked on the untrimmed action, while the summary keeps the trimmed one.
  if (foundation::NormalizeAction(op.action).empty()) {
    message(p + ".action " + quote(op.action) + " is invalid");
  }
  std::string type = trimSpace(op.execution.type);
  // A missing type means http, so only an explicit other type is reported.
  if (type.empty()) type = "http";
  if (type != "http") {
    message(p + ".execution.type " + quote(type) + " is not supported yet; use http");
  }
  if (!allowedHTTPMethod(summary.method)) {
    message(p + ".execution.method " + quote(summary.method) + " is not allowed");
  }
  if (summary.url.empty()) {
    message(p + ".execution.url is required");
  } else {
    // noteURL adds at most one message or a set of urlEnv notes; the URL's references are noted
    // again at place 0 by noteReferences.
    noteURL(summary.url);
  }
  if (op.input_schema.is_null() || op.input_schema.empty()) {
    message(p + ".input_schema is required");
  }
  noteReferences(op.execution);
  for (const std::string& name : sortedKeys(op.execution.headers)) {
    if (name.find("${") != std::string::npos) {
      message(p + ".execution.headers must use static header names");
    }
    // Compared case-insensitively, so "host" and "HOST" are both forbidden.
    if (equalFoldAscii(name, "Host") || equalFoldAscii(name, "Content-Length") ||
        equalFoldAscii(name, "Transfer-Encoding")) {
      message(p + ".execution.headers contains forbidden header " + quote(name));
    }
  }
}

std::string OperationChecks::firstID() const {
  return summaries_.empty() ? std::string() : summaries_.front().id;
}

void OperationChecks::note(NoteKind kind, std::uint8_t place, std::string_view name) {
  // Each distinct name gets the next number once and later notes reuse it; names_ points at the
  // map's own key, which stays valid because unordered_map does not move its nodes on rehash.
  auto [at, added] =
      nameNumbers_.try_emplace(std::string(name), static_cast<std::uint32_t>(names_.size()));
  if (added) names_.push_back(&at->first);
  // Requires at least one taken operation, since the note belongs to the most recent one.
  notes_.push_back({static_cast<std::uint32_t>(summaries_.size() - 1), kind, place, at->second});
}

void OperationChecks::message(std::string text) {
  // For a message note, value is the message's index in messages_, which forget uses to truncate
  // messages_.
  notes_.push_back({static_cast<std::uint32_t>(summaries_.size() - 1), NoteKind::message, 0,
                    static_cast<std::uint32_t>(messages_.size())});
  messages_.push_back(std::move(text));
}

// An execution URL must be https: an absolute URL is judged now; one built
// from ${...} references when the env they name is known.
void OperationChecks::noteURL(const std::string& url) {
  const std::string field = operationPath(summaries_.size() - 1) + ".execution.url";
  // An http URL gets this one message and no urlEnv notes.
  if (url.starts_with("http://")) {
    message(field + " must use https by default, got http");
    return;
  }
  if (url.find("${") != std::string::npos) {
    for (std::string_view captured : templateReferences(url)) {
      std::string name = trimSpace(captured);
      // An "env." prefix is dropped, so "env.BASE" and "BASE" both name the env BASE.
      if (name.starts_with("env.")) name.erase(0, 4);
      note(NoteKind::urlEnv, urlPlace, name);
    }
    return;
  }
  auto parsed = parseURL(url);
  // A URL that parses with a scheme and a host is judged by its scheme alone; anything else, such
  // as a relative path, falls through to the message below.
  if (parsed && !parsed->scheme.empty() && !parsed->host.empty()) {
    if (parsed->scheme != "https") message(field + " must use https");
    return;
  }
  message(field + " must be an absolute https URL or env template");
}

// The references of the URL, headers, query and body: input and context
// need nothing declared; the others are judged against the configuration.
void OperationChecks::noteReferences(const ExecutionSpec& execution) {
  // The URL is wrapped as a JSON string so all four members go through gatherReferences alike; the
  // loop index is the note's place.
  const JSON url(execution.url);
  const JSON* values[] = {&url, &execution.headers, &execution.query, &execution.body_template};
  std::vector<std::string> refs;
  for (std::uint8_t place = 0; place < std::size(values); ++place) {
    refs.clear();
    gatherReferences(*values[place], refs);
    for (const std::string& ref : refs) {
      // input. and context. references are skipped; a bare name becomes a variable note, so
      // "region" must be a declared env or secret.
      if (ref.starts_with("input.") || ref.starts_with("context.")) continue;
      if (ref.starts_with("env.")) {
        note(NoteKind::env, place, std::string_view(ref).substr(4));
      } else if (ref.starts_with("secret.")) {
        note(NoteKind::secret, place, std::string_view(ref).substr(7));
      } else {
        note(NoteKind::variable, place, ref);
      }
    }
  }
}

// Drops what operation `fromOperation` and later ones left.
void OperationChecks::forget(std::size_t fromOperation) {
  // Earlier operations' notes are untouched because notes_ is in operation order; each popped
  // message note truncates messages_ to its own index, leaving only earlier operations' messages.
  summaries_.resize(fromOperation);
  while (!notes_.empty() && notes_.back().operation >= fromOperation) {
    if (notes_.back().kind == NoteKind::message) messages_.resize(notes_.back().value);
    notes_.pop_back();
  }
}

void OperationChecks::settleNote(const ManifestFields& m, const Note& note, bool& urlSettled,
                                 std::vector<std::string>& out) const {
  if (note.kind == NoteKind::message) {
    out.push_back(messages_[note.value]);
    return;
  }
  const std::string& name = *names_[note.value];
  auto path = [&] {
    return operationPath(note.operation) + ".execution" + std::string(referencePlaces[note.place]);
  };
  switch (note.kind) {
    case NoteKind::message:
      break;
    case NoteKind::urlEnv:
      // After one urlEnv message for this operation, its other URL envs are skipped, so there is
      // at most one such message per operation.
      if (urlSettled) break;
      if (auto env = m.env.find(name); env != m.env.end() && isHTTPDefault(env->second)) {
        out.push_back(path() + " env " + name + " default must use https");
        urlSettled = true;
      }
      break;
    case NoteKind::env:
      if (!m.env.contains(name))
        out.push_back(path() + " references undeclared env " + quote(name));
      break;
    case NoteKind::secret:
      if (!m.secrets.contains(name)) {
        out.push_back(path() + " references undeclared secret " + quote(name));
      }
      break;
    case NoteKind::variable:
      if (!m.env.contains(name) && !m.secrets.contains(name)) {
        out.push_back(path() + " references undeclared template variable " + quote(name));
      }
      break;
  }
}

// Which operations repeat the id of an earlier one (an empty id repeats
// nothing).
std::vector<bool> OperationChecks::duplicatedIDs() const {
  // The stable sort keeps equal ids in their original order, so the first occurrence is never
  // marked: ids a, b, a mark only the third.
  std::vector<std::uint32_t> order(summaries_.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return summaries_[a].id < summaries_[b].id;
  });
  std::vector<bool> duplicated(summaries_.size());
  for (std::size_t i = 1; i < order.size(); ++i) {
    const std::string& id = summaries_[order[i]].id;
    // Empty ids are equal to each other and are excluded here; they already got an "id is
    // required" message.
    if (!id.empty() && id == summaries_[order[i - 1]].id) duplicated[order[i]] = true;
  }
  return duplicated;
}

void OperationChecks::settle(const ManifestFields& m, ValidationReport& report,
                             std::vector<std::string>& out) {
  const std::vector<bool> duplicated = duplicatedIDs();
  bool defaultFound = false;
  // One cursor walks notes_ alongside the operations, which works only because notes_ is grouped
  // by ascending operation.
  auto note = notes_.begin();
  for (std::size_t i = 0; i < summaries_.size(); ++i) {
    bool urlSettled = false;
    for (; note != notes_.end() && note->operation == i; ++note) {
      settleNote(m, *note, urlSettled, out);
    }
    const std::string& id = summaries_[i].id;
    if (duplicated[i]) out.push_back(operationPath(i) + ".id " + quote(id) + " is duplicated");
    if (id == report.default_operation) defaultFound = true;
  }
  if (!report.default_operation.empty() && !defaultFound) {
    out.push_back("default_operation " + quote(report.default_operation) +
                  " does not match any operation");
  }
  report.operations.reserve(summaries_.size());
  // Summaries are moved out and popped, so afterwards count() is 0 while notes_ and messages_
  // remain.
  while (!summaries_.empty()) {
    Taken& taken = summaries_.front();
    OperationSummary& summary = report.operations.emplace_back();
    summary.tool_id = CanonicalOperationID(m.id, taken.id);
    // The reference is this fixed prefix with the operation id after '#': id "send" ends in
    // "#send".
    summary.execution_ref = "dynamic_http_service:{record_id}#" + taken.id;
    summary.id = std::move(taken.id);
    summary.action = std::move(taken.action);
    summary.method = std::move(taken.method);
    summary.url = std::move(taken.url);
    summaries_.pop_front();
  }
}

}  // namespace orvanta::dynamicservice
