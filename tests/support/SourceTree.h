#pragma once
// The checkout the tests were built from: its resources, fixtures and docs.
#include <string>

namespace lumidor_test {

// "<checkout>/<relative>"; the checkout itself for an empty path.
std::string sourcePath(const std::string& relative = "");

// The built app, which the main job's tests run as a user would.
std::string appProgram();

// libmpv's engine as a module the stream tests open (lumidor_mpv_module).
std::string mpvEngineModule();

// Where tests leave pictures for a person to look at (a failing screen's,
// a golden picture's mismatch): LUMIDOR_TEST_PICTURES, else
// build/<preset>/tests/test-pictures, never the checkout itself.
std::string picturesFolder();

}  // namespace lumidor_test
