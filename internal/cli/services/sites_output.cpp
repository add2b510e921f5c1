/*
 * Turns the platform's JSON reply to a site publish into a readable block that ends with suggested
 * next commands. formatSitePublishResponse decodes the envelope, writes the service record, the
 * site fields and any config status, then the two next-step commands. printSitePublishResponse
 * passes the body, the json flag and this formatter to printRendered.
 */
#include "internal/cli/services/sites_output.h"

#include "internal/cli/frame/output.h"
#include "internal/cli/services/services_output.h"
#include "internal/cli/services/shell_hint.h"
#include "internal/support/text.h"

namespace orvanta::cli {

std::optional<std::string> formatSitePublishResponse(std::string_view body) {
  auto envelope = decodeEnvelope<sitePublishEnvelope>(body);
  // The formatter gives nothing instead of a partial block when the body does not decode or its
  // service has no record id. The tests show that an empty id, null data and wrongly typed fields
  // all end here.
  if (!envelope || envelope->data.service.id.empty()) return std::nullopt;
  const sitePublishResult& site = envelope->data;
  std::string out = "Tarvel Site published\n";
  writeDynamicServiceRecord(out, site.service);
  // The expected text in the tests shows that a field with an empty value is left out. The
  // one-time secret and the note therefore appear only when the platform filled them.
  writeField(out, "site", site.site_url);
  writeField(out, "manifest", site.manifest_url);
  writeField(out, "site sha256", site.site_manifest_sha256);
  writeField(out, "signing secret status", site.site_signing_secret_status);
  writeField(out, "signing secret (save now)", site.site_signing_secret_once);
  writeField(out, "note", site.message);
  // The blank separator and the config table appear only when at least one config item came back.
  if (!site.config_status.items.empty()) {
    out += "\n";
    writeDynamicConfigStatus(out, site.config_status);
  }
  // The name is the site's own text: quoted so that pasting the line runs nothing.
  out += "\nNext:\n";
  out += "  orvanta search " + shellQuote(site.service.name) + " --scope owned\n";
  // The service id goes through shellWord, not shellQuote: the test prints site.shop.example bare
  // while the name is single-quoted.
  out += "  orvanta call " + shellWord(site.service.service_id) + " --input '{}' --json\n";
  // The block ends without a newline, as every expected string in the tests does.
  return trimTrailingNewlines(out);
}

void printSitePublishResponse(Console& console, std::string_view body, bool json) {
  printRendered(console, body, json, formatSitePublishResponse);
}

}  // namespace orvanta::cli
