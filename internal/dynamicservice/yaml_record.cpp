#include "internal/dynamicservice/yaml_record.h"

namespace orvanta::dynamicservice {

void YamlRecordReader::fail(YamlIndex index, std::string_view what) {
  if (failed()) return;
  failure_ = "yaml: line " + std::to_string(doc_.node(index).line) + ": cannot read " +
             describeYamlNode(doc_, index) + " as " + std::string(what);
}

bool YamlRecordReader::expect(YamlIndex index, YamlKind kind, std::string_view what) {
  if (doc_.node(index).kind == kind) return true;
  fail(index, what);
  return false;
}

void YamlRecordReader::text(YamlIndex index, std::string& out) {
  if (isYamlNull(doc_, index) || !expect(index, YamlKind::scalar, "a text")) return;
  out = std::string(doc_.text(doc_.node(index)));
}

void YamlRecordReader::flag(YamlIndex index, bool& out) {
  if (isYamlNull(doc_, index)) return;
  if (auto value = yamlBoolean(doc_, doc_.node(index))) {
    out = *value;
    return;
  }
  fail(index, "a boolean");
}

void YamlRecordReader::integer(YamlIndex index, std::int64_t& out) {
  if (isYamlNull(doc_, index)) return;
  if (auto value = yamlInteger(doc_, doc_.node(index))) {
    out = *value;
    return;
  }
  fail(index, "a 64-bit integer");
}

void YamlRecordReader::number(YamlIndex index, double& out) {
  if (isYamlNull(doc_, index)) return;
  if (auto value = yamlNumber(doc_, doc_.node(index))) {
    out = *value;
    return;
  }
  fail(index, "a number");
}

void YamlRecordReader::optionalNumber(YamlIndex index, std::optional<double>& out) {
  if (isYamlNull(doc_, index)) return;
  if (auto value = yamlNumber(doc_, doc_.node(index))) {
    out = *value;
    return;
  }
  fail(index, "a number");
}

void YamlRecordReader::texts(YamlIndex index, std::vector<std::string>& out) {
  if (isYamlNull(doc_, index) || !expect(index, YamlKind::sequence, "a list of texts")) return;
  const auto items = doc_.children(doc_.node(index));
  std::vector<std::string> read(items.size());
  for (std::size_t i = 0; i < items.size() && !failed(); ++i) text(items[i], read[i]);
  if (!failed()) out = std::move(read);
}

void YamlRecordReader::object(YamlIndex index, JSON& out) {
  if (isYamlNull(doc_, index) || !expect(index, YamlKind::mapping, "a mapping")) return;
  out = yamlToJSON(doc_, index);
}

void YamlRecordReader::any(YamlIndex index, std::optional<JSON>& out) {
  if (isYamlNull(doc_, index)) return;
  out = yamlToJSON(doc_, index, TopKeys::byKind);
}

}  // namespace orvanta::dynamicservice
