// Paths built lexically, the way the manifest commands name their files:
// nothing here asks the file system.
#pragma once

#include <string>
#include <string_view>

namespace orvanta::dynamicservice {

// Runs of "/" made one, "." elements removed, each ".." removed with the
// element before it, ".." at the root dropped, no trailing "/"; "" gives ".".
std::string cleanPath(std::string_view path);

// The non-empty parts joined by "/" and cleaned; nothing but empty parts gives "".
std::string joinPath(std::string_view a, std::string_view b);
std::string joinPath(std::string_view a, std::string_view b, std::string_view c);

// The last element of a cleaned path ("/" for the root, "." for "").
std::string lastElement(std::string_view path);

// The path made absolute against the current directory, lexically.
std::string absolutePath(std::string_view path);

}  // namespace orvanta::dynamicservice
