#pragma once
// The checkout the tests were built from: its resources, fixtures and docs.
#include <string>

namespace lumidor_test {

// "<checkout>/<relative>"; the checkout itself for an empty path.
std::string sourcePath(const std::string& relative = "");

// The built app, which the main job's tests run as a user would.
std::string appProgram();

}  // namespace lumidor_test
