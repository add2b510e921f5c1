// The 20 built-in service templates: ready-made manifests for common
// document, web and media jobs, each one operation of an upstream adapter
// whose base URL is the env entry SERVICE_BASE_URL and whose bearer token is
// the secret SERVICE_API_KEY. Built in memory; nothing is read from files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/dynamicservice/manifest.h"

namespace orvanta::dynamicservice {

struct ServiceTemplate {
  std::string id;       // the manifest's id
  std::string name;     // the manifest's name
  std::string summary;  // the manifest's description
  std::vector<std::string> tags;
  Manifest manifest;
  static constexpr auto jsonFields() {
    return std::tuple{field("id", &ServiceTemplate::id), field("name", &ServiceTemplate::name),
                      field("summary", &ServiceTemplate::summary),
                      omitEmpty("tags", &ServiceTemplate::tags),
                      field("manifest", &ServiceTemplate::manifest)};
  }
};

// The example URL of template examples.
inline constexpr std::string_view templateExampleURL = "https://example.com/input";

// All templates, built afresh on each call, in ascending byte order of their ids.
std::vector<ServiceTemplate> BuiltInServiceTemplates();

// The first template whose id or manifest id equals the trimmed id exactly.
std::optional<ServiceTemplate> ServiceTemplateByID(std::string_view id);

// The template's manifest as JSON indented by two blanks, no final newline;
// ErrNotFound for an unknown id.
Result<std::string> ServiceTemplateManifestBytes(std::string_view id);

}  // namespace orvanta::dynamicservice
