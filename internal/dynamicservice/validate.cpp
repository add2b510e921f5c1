/*
 * Validates a manifest by running every rule in a fixed order and collecting messages.
 * validateTaken fills the report, checks the catalog fields, applies the public policy only to
 * public services, checks env and secret names and secret values, then lets OperationChecks settle
 * the operations. Finally it adds the owner-cost warning and joins the messages with newlines into
 * the status. The three entry points differ only in how operations reach OperationChecks:
 * ValidateManifest takes them from a decoded manifest, while the byte and file paths take them as
 * the decoder reads them. The byte and file paths attach a SHA-256 of the raw text once decoding
 * succeeds.
 */
#include "internal/dynamicservice/validate.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "internal/dynamicservice/manifest_files.h"
#include "internal/dynamicservice/number_text.h"
#include "internal/dynamicservice/operation_checks.h"
#include "internal/dynamicservice/patterns.h"
#include "internal/support/crypto.h"
#include "internal/support/text.h"
#include "internal/toolprotocol/catalog_validation.h"

namespace orvanta::dynamicservice {
namespace {

using Messages = std::vector<std::string>;

bool usesOwnerManagedSecrets(const ManifestFields& m) {
  // One matching secret is enough, and a manifest without secrets gives false. The scope is
  // trimmed and lower-cased, and a blank scope counts as owner-managed.
  return std::any_of(m.secrets.begin(), m.secrets.end(), [](const auto& entry) {
    const std::string scope = toLowerAscii(trimSpace(entry.second.scope));
    return scope.empty() || scope == "owner_managed";
  });
}

void validatePublicPolicy(const ManifestFields& m, Messages& out) {
  if (!usesOwnerManagedSecrets(m)) return;
  // The three checks are independent, so a public owner-managed service with nothing set gets all
  // three messages.
  if (!isPositiveCredits(m.pricing.credits)) {
    out.push_back("public owner-managed services must set positive pricing.credits");
  }
  if (!m.policy.owner_accepted_upstream_cost) {
    out.push_back("public owner-managed services require policy.owner_accepted_upstream_cost=true");
  }
  // Any one limit satisfies the rule: a non-blank rate limit after trimming, or a daily or monthly
  // cap of at least 1.
  if (trimSpace(m.policy.per_caller_rate_limit).empty() && m.policy.daily_invocation_cap < 1 &&
      m.policy.monthly_invocation_cap < 1) {
    out.push_back("public owner-managed services require a rate limit or invocation cap");
  }
}

void validateConfigNames(const ManifestFields& m, Messages& out) {
  std::unordered_set<std::string> envNames;
  for (const auto& [name, env] : m.env) {
    // Names are compared after trimming, so a secret named " BASE_URL " collides with the env name
    // "BASE_URL". A blank env name is reported but not recorded.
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

void validateSecrets(const ManifestFields& m, Messages& out) {
  for (const auto& [name, secret] : m.secrets) {
    // Blank or whitespace-only values pass; the message quotes the name untrimmed.
    if (!trimSpace(secret.value).empty() || !trimSpace(secret.default_).empty()) {
      out.push_back("secrets." + name + " must not contain raw value/default");
    }
    // As the tests show, the scope is trimmed and lower-cased and a blank one becomes
    // owner_managed, so " Platform_Managed " passes.
    const std::string scope = normalizeDefault(secret.scope, "owner_managed");
    if (scope != "owner_managed" && scope != "caller_byok" && scope != "platform_managed") {
      out.push_back("secrets." + name +
                    " scope must be owner_managed, caller_byok, or platform_managed");
    }
  }
}

void fillReport(const ManifestFields& m, const OperationChecks& operations,
                ValidationReport& report) {
  report.id = trimSpace(m.id);
  report.name = trimSpace(m.name);
  report.category = trimSpace(m.category);
  report.visibility = normalizeDefault(m.visibility, "private");
  report.approval_status = normalizeDefault(m.approval_status, "draft");
  report.default_operation = trimSpace(m.default_operation);
  // The sole operation becomes the default only when none is named; with two operations the
  // default stays empty.
  if (report.default_operation.empty() && operations.count() == 1) {
    report.default_operation = operations.firstID();
  }
}

void validateCatalogFields(const ValidationReport& report, const ManifestFields& m,
                           std::size_t operationCount, Messages& out) {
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
  if (operationCount == 0) out.push_back("at least one operation is required");
}

// The rules over the whole manifest, its operations already taken.
ValidationResult validateTaken(const ManifestFields& m, OperationChecks& operations) {
  ValidationResult result;
  ValidationReport& report = result.report;
  Messages messages;
  fillReport(m, operations, report);
  validateCatalogFields(report, m, operations.count(), messages);
  // Policy messages follow the catalog messages, and all operation messages come after the secret
  // messages.
  if (report.visibility == "public") validatePublicPolicy(m, messages);
  validateConfigNames(m, messages);
  validateSecrets(m, messages);
  operations.settle(m, report, messages);
  // Only a non-public manifest gets this warning; a public one gets the policy errors instead.
  if (report.visibility != "public" && !m.policy.owner_accepted_upstream_cost &&
      usesOwnerManagedSecrets(m)) {
    report.warnings.push_back(
        "owner-managed upstream secrets should set pricing, quota, and owner cost acceptance "
        "before public publish");
  }
  // With no messages the status is left default-constructed, which the tests read as success.
  if (!messages.empty()) result.status = Error(joinTexts(messages, "\n"));
  return result;
}

// Decodes a manifest text, each operation taken by the checks as it is read.
Result<ManifestFields> decodeTaking(std::string_view bytes, std::string_view name,
                                    OperationChecks& operations) {
  // The callback hands each decoded operation and its index to take, so by the time decoding
  // returns the checks have seen every operation and settle can run as it does for a decoded
  // manifest.
  OperationFeed feed{[&](std::size_t index, OperationSpec&& op) { operations.take(index, op); }};
  return DecodeManifestFeeding(bytes, name, feed);
}

ValidationResult validateDecoded(const Result<ManifestFields>& fields, OperationChecks& operations,
                                 std::string digest) {
  // A decoding failure returns an empty report without the digest, and validation does not run.
  if (!fields) return ValidationResult{ValidationReport{}, fields.error()};
  ValidationResult result = validateTaken(*fields, operations);
  // The digest is set after validation, so it appears also when rules fail.
  result.report.manifest_sha256 = std::move(digest);
  return result;
}

}  // namespace

bool isPositiveCredits(const std::optional<double>& credits) {
  // A missing value, NaN, infinity, zero and negative values all give false.
  return credits && std::isfinite(*credits) && *credits > 0;
}

std::optional<double> parseCreditsText(std::string_view text) { return decimalNumberValue(text); }

ValidationResult ValidateManifest(const Manifest& m) {
  OperationChecks operations;
  // Operations are taken in index order through the same take that decoding uses, so the whole and
  // streamed paths report alike.
  for (std::size_t i = 0; i < m.operations.size(); ++i) operations.take(i, m.operations[i]);
  return validateTaken(m, operations);
}

ValidationResult ValidateManifestBytes(std::string_view bytes, std::string_view name) {
  OperationChecks operations;
  auto fields = decodeTaking(bytes, name, operations);
  // The digest covers the raw bytes as given; validateDecoded drops it when decoding fails.
  return validateDecoded(fields, operations, sha256Hex(bytes));
}

ValidationResult ValidateManifestFile(std::string_view path) {
  OperationChecks operations;
  std::string digest;
  // The text is let go before the report is built.
  auto fields = [&]() -> Result<ManifestFields> {
    ORV_ASSIGN_OR_RETURN(ManifestFile file, ReadManifestFile(path));
    // The digest is taken from the bytes as read, before decoding.
    digest = sha256Hex(file.bytes);
    return decodeTaking(file.bytes, file.path, operations);
  }();
  return validateDecoded(fields, operations, std::move(digest));
}

}  // namespace orvanta::dynamicservice
