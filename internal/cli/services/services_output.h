// Renderers of the dynamic-service replies (list, upload and publish,
// update, configuration) and of a local validation report. The blocks of
// records and readiness rows are shared with the site commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/cli/frame/output.h"
#include "internal/dynamicservice/manifest.h"
#include "internal/support/console.h"

namespace orvanta::cli {

struct dynamicServiceListEnvelope {
  std::vector<dynamicservice::ServiceRecord> data;
};

struct dynamicServiceMutation {
  dynamicservice::ServiceRecord service;
  dynamicservice::ConfigStatus config_status;
  std::string message;
  static constexpr auto jsonFields() {
    return std::tuple{field("service", &dynamicServiceMutation::service),
                      field("config_status", &dynamicServiceMutation::config_status),
                      field("message", &dynamicServiceMutation::message)};
  }
};

struct dynamicServiceMutationEnvelope {
  dynamicServiceMutation data;
};

struct dynamicServiceRecordEnvelope {
  dynamicservice::ServiceRecord data;
};

struct dynamicServiceConfigStatusEnvelope {
  dynamicservice::ConfigStatus data;
};

// The kinds of configuration a setter writes.
enum class configKind { env, secrets };

std::optional<std::string> formatDynamicServiceListResponse(std::string_view body);
std::optional<std::string> formatDynamicServiceMutationResponse(std::string_view body);
std::optional<std::string> formatDynamicServiceUpdateResponse(std::string_view body);
// Never shows the value that was set.
std::optional<std::string> formatDynamicServiceConfigMutationResponse(std::string_view body,
                                                                      configKind kind);
std::optional<std::string> formatDynamicServiceConfigStatusResponse(std::string_view body);
std::string formatServiceValidationReport(const dynamicservice::ValidationReport& report);

void writeDynamicServiceRecord(std::string& out, const dynamicservice::ServiceRecord& record);
void writeDynamicConfigStatus(std::string& out, const dynamicservice::ConfigStatus& status);
void writeDynamicServiceNext(std::string& out, const dynamicservice::ConfigStatus& status,
                             const dynamicservice::ServiceRecord& record);

void printDynamicServiceListResponse(Console& console, std::string_view body, bool json);
void printDynamicServiceMutationResponse(Console& console, std::string_view body, bool json);
void printDynamicServiceUpdateResponse(Console& console, std::string_view body, bool json);
void printDynamicServiceConfigMutationResponse(Console& console, std::string_view body, bool json,
                                               configKind kind);
void printDynamicServiceConfigStatusResponse(Console& console, std::string_view body, bool json);

// A reply read into an envelope, its `data` decoded by decodeData: a reply
// without `data` (the JSON null included) is an empty envelope; anything
// else that is not an object, or one member of the wrong type, is not
// recognised.
template <class E>
std::optional<E> decodeEnvelope(std::string_view body) {
  auto data = decodeData<decltype(E::data)>(body, missingData::emptyRecord);
  if (!data) return std::nullopt;
  return E{std::move(*data)};
}

}  // namespace orvanta::cli
