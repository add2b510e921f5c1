// libFuzzer target of the service and site manifest readers. The first byte
// picks the reader (bit 0: service or site) and the format (bit 1: YAML or
// JSON); the rest is the file. A manifest that decodes is also validated,
// and a site compiled, so every value the readers hand on is used; the
// service manifest is validated both from its decoded record and straight
// from the text, which must answer alike. Built only with -DORVANTA_FUZZ=ON
// and clang; see fuzz/run.sh.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "internal/dynamicservice/manifest_files.h"
#include "internal/dynamicservice/site.h"
#include "internal/dynamicservice/validate.h"

namespace {

namespace ds = orvanta::dynamicservice;

std::string answer(const ds::ValidationResult& result) {
  auto report = orvanta::encodeJSON(result.report);
  return (result.status ? "" : result.status.error().message()) + "\n" + (report ? *report : "");
}

void readService(std::string_view bytes, bool yaml) {
  const char* name = yaml ? "service.yaml" : "service.json";
  auto manifest = ds::DecodeManifest(bytes, name);
  ds::ValidationResult streamed = ds::ValidateManifestBytes(bytes, name);
  if (!manifest) {
    if (streamed.status || streamed.status.error().message() != manifest.error().message()) {
      std::abort();
    }
    return;
  }
  ds::ValidationResult whole = ds::ValidateManifest(*manifest);
  streamed.report.manifest_sha256.clear();
  if (answer(streamed) != answer(whole)) std::abort();
}

void readSite(std::string_view bytes, bool yaml) {
  auto site = ds::DecodeSiteManifest(bytes, yaml ? "kelbrin.yaml" : "kelbrin.json");
  if (site) (void)ds::CompileSiteManifest(*site, {"https://shop.example", "", ""});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool yaml = (data[0] & 2) == 0;
  if (data[0] & 1) {
    readSite(bytes, yaml);
  } else {
    readService(bytes, yaml);
  }
  return 0;
}
