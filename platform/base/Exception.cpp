#include "platform/base/Exception.h"

namespace platform::base {

// Defined here, not inline, so the type has one identity across the shared
// libraries that throw and catch it.
Exception::Exception(std::string name, std::string reason) : name_(std::move(name)), reason_(std::move(reason)) {}

Exception::~Exception() = default;

const char* Exception::what() const noexcept { return reason_.c_str(); }

}  // namespace platform::base
