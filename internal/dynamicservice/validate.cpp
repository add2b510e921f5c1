#include "internal/dynamicservice/validate.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "internal/dynamicservice/manifest_files.h"
#include "internal/dynamicservice/number_text.h"
#include "internal/dynamicservice/patterns.h"
#include "internal/dynamicservice/url.h"
#include "internal/foundation/types.h"
#include "internal/support/crypto.h"
#include "internal/support/text.h"
#include "internal/toolprotocol/catalog_validation.h"

namespace orvanta::dynamicservice {
namespace {

using Messages = std::vector<std::string>;

bool usesOwnerManagedSecrets(const Manifest& m) {
  return std::any_of(m.secrets.begin(), m.secrets.end(), [](const auto& entry) {
    const std::string scope = toLowerAscii(trimSpace(entry.second.scope));
    return scope.empty() || scope == "owner_managed";
  });
}

void validatePublicPolicy(const Manifest& m, Messages& out) {
  if (!usesOwnerManagedSecrets(m)) return;
  if (!isPositiveCredits(m.pricing.credits)) {
    out.push_back("public owner-managed services must set positive pricing.credits");
  }
  if (!m.policy.owner_accepted_upstream_cost) {
    out.push_back("public owner-managed services require policy.owner_accepted_upstream_cost=true");
  }
  if (trimSpace(m.policy.per_caller_rate_limit).empty() && m.policy.daily_invocation_cap < 1 &&
      m.policy.monthly_invocation_cap < 1) {
    out.push_back("public owner-managed services require a rate limit or invocation cap");
  }
}

void validateConfigNames(const Manifest& m, Messages& out) {
  std::unordered_set<std::string> envNames;
  for (const auto& [name, env] : m.env) {
    const std::string trimmed = trimSpace(name);
    if (trimmed.empty()) {
      out.push_back("env contains empty name");
      continue;
    }
    if (env.secret) {
      out.push_back("env." + trimmed + " must not set secret=true; declare it under secrets");
    }
    envNames.insert(trimmed);
  }
  for (const auto& entry : m.secrets) {
    const std::string trimmed = trimSpace(entry.first);
    if (trimmed.empty()) {
      out.push_back("secrets contains empty name");
    } else if (envNames.contains(trimmed)) {
      out.push_back(trimmed + " is declared as both env and secret");
    }
  }
}

void validateSecrets(const Manifest& m, Messages& out) {
  for (const auto& [name, secret] : m.secrets) {
    if (!trimSpace(secret.value).empty() || !trimSpace(secret.default_).empty()) {
      out.push_back("secrets." + name + " must not contain raw value/default");
    }
    const std::string scope = normalizeDefault(secret.scope, "owner_managed");
    if (scope != "owner_managed" && scope != "caller_byok" && scope != "platform_managed") {
      out.push_back("secrets." + name +
                    " scope must be owner_managed, caller_byok, or platform_managed");
    }
  }
}

bool isHTTPDefault(const EnvSpec& env) {
  return env.default_ && env.default_->is_string() &&
         env.default_->get_ref<const std::string&>().starts_with("http://");
}

void validateExecutionURL(const std::string& field, const std::string& url, const Manifest& m,
                          Messages& out) {
  if (url.starts_with("http://")) {
    out.push_back(field + " must use https by default, got http");
    return;
  }
  if (url.find("${") != std::string::npos) {
    for (std::string_view captured : templateReferences(url)) {
      std::string name = trimSpace(captured);
      if (name.starts_with("env.")) name.erase(0, 4);
      auto env = m.env.find(name);
      if (env != m.env.end() && isHTTPDefault(env->second)) {
        out.push_back(field + " env " + name + " default must use https");
        return;
      }
    }
    return;
  }
  auto parsed = parseURL(url);
  if (parsed && !parsed->scheme.empty() && !parsed->host.empty()) {
    if (parsed->scheme != "https") out.push_back(field + " must use https");
    return;
  }
  out.push_back(field + " must be an absolute https URL or env template");
}

// The trimmed references of a value, in order: texts by their matches, maps
// by ascending key (the key, then its value), lists element by element.
// Walks with an explicit stack, however deep the value.
void gatherReferences(const JSON& value, std::vector<std::string>& out) {
  struct Item {
    const JSON* value;
    const std::string* key;  // set for a map key
  };
  std::vector<Item> stack{{&value, nullptr}};
  while (!stack.empty()) {
    Item item = stack.back();
    stack.pop_back();
    if (item.key != nullptr || item.value->is_string()) {
      const std::string& text =
          item.key != nullptr ? *item.key : item.value->get_ref<const std::string&>();
      for (std::string_view captured : templateReferences(text)) out.push_back(trimSpace(captured));
    } else if (item.value->is_array()) {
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
        stack.push_back({nullptr, &member->first});
      }
    }
  }
}

void judgeReference(const std::string& path, const std::string& ref, const Manifest& m,
                    Messages& out) {
  if (ref.starts_with("input.") || ref.starts_with("context.")) return;
  if (ref.starts_with("env.")) {
    const std::string rest = ref.substr(4);
    if (!m.env.contains(rest)) out.push_back(path + " references undeclared env " + quote(rest));
    return;
  }
  if (ref.starts_with("secret.")) {
    const std::string rest = ref.substr(7);
    if (!m.secrets.contains(rest)) {
      out.push_back(path + " references undeclared secret " + quote(rest));
    }
    return;
  }
  if (!m.env.contains(ref) && !m.secrets.contains(ref)) {
    out.push_back(path + " references undeclared template variable " + quote(ref));
  }
}

std::vector<std::string> sortedKeys(const JSON& map) {
  std::vector<std::string> keys;
  if (!map.is_object()) return keys;
  for (const auto& member : map.get_ref<const JSON::object_t&>()) keys.push_back(member.first);
  std::sort(keys.begin(), keys.end());
  return keys;
}

void validateTemplates(const std::string& prefix, const ExecutionSpec& execution, const Manifest& m,
                       Messages& out) {
  const std::pair<std::string, const JSON*> places[] = {
      {prefix + ".headers", &execution.headers},
      {prefix + ".query", &execution.query},
      {prefix + ".body_template", &execution.body_template},
  };
  std::vector<std::string> refs;
  gatherReferences(JSON(execution.url), refs);
  for (const std::string& ref : refs) judgeReference(prefix + ".url", ref, m, out);
  for (const auto& [path, value] : places) {
    refs.clear();
    gatherReferences(*value, refs);
    for (const std::string& ref : refs) judgeReference(path, ref, m, out);
  }
  for (const std::string& name : sortedKeys(execution.headers)) {
    if (name.find("${") != std::string::npos) {
      out.push_back(prefix + ".headers must use static header names");
    }
    if (equalFoldAscii(name, "Host") || equalFoldAscii(name, "Content-Length") ||
        equalFoldAscii(name, "Transfer-Encoding")) {
      out.push_back(prefix + ".headers contains forbidden header " + quote(name));
    }
  }
}

std::string summaryMethod(const OperationSpec& op) {
  const std::string method = toUpperAscii(trimSpace(op.execution.method));
  return method.empty() ? "POST" : method;
}

OperationSummary validateOperation(const Manifest& m, const OperationSpec& op, std::size_t index,
                                   Messages& out) {
  const std::string p = "operations[" + std::to_string(index) + "]";
  OperationSummary summary;
  summary.id = trimSpace(op.id);
  summary.action = trimSpace(op.action);
  summary.method = summaryMethod(op);
  summary.url = trimSpace(op.execution.url);
  summary.tool_id = CanonicalOperationID(m.id, op.id);
  summary.execution_ref = "dynamic_http_service:{record_id}#" + summary.id;

  if (summary.id.empty()) {
    out.push_back(p + ".id is required");
  } else if (!matchesOperationSlug(summary.id)) {
    out.push_back(p + ".id " + quote(summary.id) + " must be a lower-case operation slug");
  }
  if (trimSpace(op.name).empty()) out.push_back(p + ".name is required");
  if (trimSpace(op.description).empty()) out.push_back(p + ".description is required");
  if (foundation::NormalizeAction(op.action).empty()) {
    out.push_back(p + ".action " + quote(op.action) + " is invalid");
  }
  std::string type = trimSpace(op.execution.type);
  if (type.empty()) type = "http";
  if (type != "http") {
    out.push_back(p + ".execution.type " + quote(type) + " is not supported yet; use http");
  }
  if (!allowedHTTPMethod(summary.method)) {
    out.push_back(p + ".execution.method " + quote(summary.method) + " is not allowed");
  }
  if (summary.url.empty()) {
    out.push_back(p + ".execution.url is required");
  } else {
    validateExecutionURL(p + ".execution.url", summary.url, m, out);
  }
  if (op.input_schema.is_null() || op.input_schema.empty()) {
    out.push_back(p + ".input_schema is required");
  }
  validateTemplates(p + ".execution", op.execution, m, out);
  return summary;
}

void fillReport(const Manifest& m, ValidationReport& report) {
  report.id = trimSpace(m.id);
  report.name = trimSpace(m.name);
  report.category = trimSpace(m.category);
  report.visibility = normalizeDefault(m.visibility, "private");
  report.approval_status = normalizeDefault(m.approval_status, "draft");
  report.default_operation = trimSpace(m.default_operation);
  if (report.default_operation.empty() && m.operations.size() == 1) {
    report.default_operation = trimSpace(m.operations[0].id);
  }
}

void validateCatalogFields(const ValidationReport& report, const Manifest& m, Messages& out) {
  if (report.id.empty()) {
    out.push_back("id is required");
  } else if (!matchesSlug(report.id) || report.id.find_first_of(":/\\") != std::string::npos) {
    out.push_back("id " + quote(report.id) +
                  " must be a lower-case owner-scoped slug without colon or slash");
  }
  if (report.name.empty()) out.push_back("name is required");
  if (trimSpace(m.description).empty()) out.push_back("description is required");
  if (!toolprotocol::ValidCategory(report.category)) {
    out.push_back("category " + quote(report.category) + " is not a valid Kelbrin category");
  }
  const std::string& v = report.visibility;
  if (v != "private" && v != "tarvel_users" && v != "public") {
    out.push_back("visibility must be private, tarvel_users, or public");
  }
  const std::string& a = report.approval_status;
  if (a != "draft" && a != "approved" && a != "restricted" && a != "disabled") {
    out.push_back("approval_status must be draft, approved, restricted, or disabled");
  }
  if (m.operations.empty()) out.push_back("at least one operation is required");
}

void validateOperations(const Manifest& m, ValidationReport& report, Messages& out) {
  std::unordered_set<std::string> seen;
  bool defaultFound = false;
  report.operations.reserve(m.operations.size());
  for (std::size_t i = 0; i < m.operations.size(); ++i) {
    OperationSummary summary = validateOperation(m, m.operations[i], i, out);
    if (!summary.id.empty() && !seen.insert(summary.id).second) {
      out.push_back("operations[" + std::to_string(i) + "].id " + quote(summary.id) +
                    " is duplicated");
    }
    if (summary.id == report.default_operation) defaultFound = true;
    report.operations.push_back(std::move(summary));
  }
  if (!report.default_operation.empty() && !defaultFound) {
    out.push_back("default_operation " + quote(report.default_operation) +
                  " does not match any operation");
  }
}

}  // namespace

bool isPositiveCredits(const std::optional<double>& credits) {
  return credits && std::isfinite(*credits) && *credits > 0;
}

std::optional<double> parseCreditsText(std::string_view text) { return decimalNumberValue(text); }

ValidationResult ValidateManifest(const Manifest& m) {
  ValidationResult result;
  ValidationReport& report = result.report;
  Messages messages;
  fillReport(m, report);
  validateCatalogFields(report, m, messages);
  if (report.visibility == "public") validatePublicPolicy(m, messages);
  validateConfigNames(m, messages);
  validateSecrets(m, messages);
  validateOperations(m, report, messages);
  if (report.visibility != "public" && !m.policy.owner_accepted_upstream_cost &&
      usesOwnerManagedSecrets(m)) {
    report.warnings.push_back(
        "owner-managed upstream secrets should set pricing, quota, and owner cost acceptance "
        "before public publish");
  }
  if (!messages.empty()) result.status = Error(joinTexts(messages, "\n"));
  return result;
}

ValidationResult ValidateManifestBytes(std::string_view bytes, std::string_view name) {
  auto manifest = DecodeManifest(bytes, name);
  if (!manifest) return ValidationResult{ValidationReport{}, manifest.error()};
  ValidationResult result = ValidateManifest(*manifest);
  result.report.manifest_sha256 = sha256Hex(bytes);
  return result;
}

ValidationResult ValidateManifestFile(std::string_view path) {
  auto loaded = LoadManifestFile(path);
  if (!loaded) return ValidationResult{ValidationReport{}, loaded.error()};
  ValidationResult result = ValidateManifest(loaded->manifest);
  result.report.manifest_sha256 = sha256Hex(loaded->bytes);
  return result;
}

}  // namespace orvanta::dynamicservice
