/*
 * Defines the non-template members of YAMLRecordReader: fail keeps the failure whose place comes
 * first in the record's order, and expect, text, texts, object and any read single members.
 */
#include "internal/dynamicservice/yaml_record.h"

#include <algorithm>

namespace orvanta::dynamicservice {

void YAMLRecordReader::fail(const YAMLEvent& event, std::string_view what) {
  // A new failure replaces the kept one only when its place sorts strictly before it. Kept {1} and
  // new {1,0} keeps {1}, because a prefix sorts first.
  if (failed() &&
      !std::lexicographical_compare(at_.begin(), at_.end(), failedAt_.begin(), failedAt_.end())) {
    return;
  }
  failedAt_ = at_;
  failure_ = "yaml: line " + std::to_string(event.line) + ": cannot read " +
             describeYAMLEvent(event) + " as " + std::string(what);
}

bool YAMLRecordReader::expect(const YAMLEvent& event, YAMLEventKind kind, std::string_view what) {
  if (event.kind == kind) return true;
  fail(event, what);
  // The whole wrong value is consumed so that the next event read is the following key or item.
  skipYAMLValue(events_, event);
  return false;
}

void YAMLRecordReader::text(const YAMLEvent& event, std::string& out) {
  if (isYAMLNull(event) || !expect(event, YAMLEventKind::scalar, "a text")) return;
  out.assign(event.text);
}

void YAMLRecordReader::texts(const YAMLEvent& event, std::vector<std::string>& out) {
  list(event, out, "a list of texts",
       [&](const YAMLEvent& item, std::string& slot) { text(item, slot); });
}

void YAMLRecordReader::object(const YAMLEvent& event, JSON& out) {
  if (isYAMLNull(event) || !expect(event, YAMLEventKind::mapping, "a mapping")) return;
  out = readYAMLJSON(events_, event);
}

void YAMLRecordReader::any(const YAMLEvent& event, std::optional<JSON>& out) {
  if (isYAMLNull(event)) return;
  out = readYAMLJSON(events_, event, TopKeys::byKind);
}

}  // namespace orvanta::dynamicservice
