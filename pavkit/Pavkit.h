#pragma once

// The utility kit: device and app information and helpers on platform
// classes, linked by the app as a shared library.
namespace pavkit {

// The kit's version, "major.minor.patch".
const char* libraryVersion();

}  // namespace pavkit
