// Settings of the build (CMake cache values), compiled in one generated
// source so that changing one recompiles a single file.
#pragma once

namespace orvanta::build {

extern const char* const version;         // "0.1.34"
extern const char* const defaultBaseURL;  // the platform's default base URL
extern const char* const exampleSiteURL;  // the website of the site recipe
extern const char* const localModelURL;   // the endpoint of the worker recipe

}  // namespace orvanta::build
