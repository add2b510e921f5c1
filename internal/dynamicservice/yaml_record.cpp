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

void YamlRecordReader::flag(const YamlEvent& event, bool& out) {
  if (isYamlNull(event)) return;
  if (auto value = yamlBoolean(event)) {
    out = *value;
    return;
  }
  fail(event, "a boolean");
  skipYamlValue(events_, event);
}

void YamlRecordReader::integer(const YamlEvent& event, std::int64_t& out) {
  if (isYamlNull(event)) return;
  if (auto value = yamlInteger(event)) {
    out = *value;
    return;
  }
  fail(event, "a 64-bit integer");
  skipYamlValue(events_, event);
}

void YamlRecordReader::number(const YamlEvent& event, double& out) {
  if (isYamlNull(event)) return;
  if (auto value = yamlNumber(event)) {
    out = *value;
    return;
  }
  fail(event, "a number");
  skipYamlValue(events_, event);
}

void YamlRecordReader::optionalNumber(const YamlEvent& event, std::optional<double>& out) {
  if (isYamlNull(event)) return;
  if (auto value = yamlNumber(event)) {
    out = *value;
    return;
  }
  fail(event, "a number");
  skipYamlValue(events_, event);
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
