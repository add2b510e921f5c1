#include "internal/dynamicservice/yaml_record.h"

#include <algorithm>

namespace orvanta::dynamicservice {

void YamlRecordReader::fail(const YamlEvent& event, std::string_view what) {
  if (failed() &&
      !std::lexicographical_compare(at_.begin(), at_.end(), failedAt_.begin(), failedAt_.end())) {
    return;
  }
  failedAt_ = at_;
  failure_ = "yaml: line " + std::to_string(event.line) + ": cannot read " +
             describeYamlEvent(event) + " as " + std::string(what);
}

bool YamlRecordReader::expect(const YamlEvent& event, YamlEventKind kind, std::string_view what) {
  if (event.kind == kind) return true;
  fail(event, what);
  skipYamlValue(events_, event);
  return false;
}

void YamlRecordReader::text(const YamlEvent& event, std::string& out) {
  if (isYamlNull(event) || !expect(event, YamlEventKind::scalar, "a text")) return;
  out.assign(event.text);
}

void YamlRecordReader::texts(const YamlEvent& event, std::vector<std::string>& out) {
  list(event, out, "a list of texts",
       [&](const YamlEvent& item, std::string& slot) { text(item, slot); });
}

void YamlRecordReader::object(const YamlEvent& event, JSON& out) {
  if (isYamlNull(event) || !expect(event, YamlEventKind::mapping, "a mapping")) return;
  out = readYamlJSON(events_, event);
}

void YamlRecordReader::any(const YamlEvent& event, std::optional<JSON>& out) {
  if (isYamlNull(event)) return;
  out = readYamlJSON(events_, event, TopKeys::byKind);
}

}  // namespace orvanta::dynamicservice
