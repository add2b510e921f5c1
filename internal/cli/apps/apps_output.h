// Renderers of the app API surface, app command list and app command replies.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvanta::cli {

std::optional<std::string> formatAppAPIManifestResponse(std::string_view body);
std::optional<std::string> formatAppCommandsResponse(std::string_view body);
std::optional<std::string> formatAppCommandResponse(std::string_view body);

}  // namespace orvanta::cli
