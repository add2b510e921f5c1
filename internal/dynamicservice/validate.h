// Local validation of a service manifest: every rule runs, in a fixed order,
// and the report is filled whatever fails. Messages over the entries of one
// map (env, secrets, headers) come in ascending byte order of the names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "internal/dynamicservice/manifest.h"

namespace orvanta::dynamicservice {

struct ValidationResult {
  ValidationReport report;  // always filled
  Status status;            // every violated rule, one per line, in rule order
};

ValidationResult ValidateManifest(const Manifest& manifest);

// What DecodeManifest by the name and then ValidateManifest give, read
// without holding the operations (each is checked as it is read); the
// report carries the SHA-256 of the bytes, also when a rule failed. A
// decoding error gives an empty report and that error.
ValidationResult ValidateManifestBytes(std::string_view bytes, std::string_view name);

// What validating a manifest path reports: ReadManifestFile (a directory
// resolves to its manifest, decoded by the name it was found under), then
// as ValidateManifestBytes; the text is let go before the report is built.
// A read error gives an empty report and that error, unchanged.
ValidationResult ValidateManifestFile(std::string_view path);

// A price in credits as typed: a decimal number (sign, digits, point,
// exponent) that is finite; "inf", "nan", hexadecimal forms, blanks and
// trailing characters give nothing.
std::optional<double> parseCreditsText(std::string_view text);

// A price a public manifest may carry: finite and above zero.
bool isPositiveCredits(const std::optional<double>& credits);

}  // namespace orvanta::dynamicservice
