// Paths built lexically, the way the manifest commands name their files:
// nothing here asks the file system. They build on cleanPath
// (internal/support/paths.h).
#pragma once

#include <string>
#include <string_view>

#include "internal/support/paths.h"

namespace orvanta::dynamicservice {

// The non-empty parts joined by "/" and cleaned; nothing but empty parts gives "".
std::string joinPath(std::string_view a, std::string_view b);
std::string joinPath(std::string_view a, std::string_view b, std::string_view c);

// The last element of a cleaned path ("/" for the root, "." for "").
std::string lastElement(std::string_view path);

}  // namespace orvanta::dynamicservice
