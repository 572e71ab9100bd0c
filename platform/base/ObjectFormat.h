#pragma once
#include <string>
#include <string_view>
#include <vector>

// Filling a format text that did not come from the program itself (a
// downloaded translation, a server message) with texts. Only the object
// directives are read: "%@" takes the next text, "%N$@" the N-th, "%%" is a
// percent sign. Every other "%" sequence ("%d", "%s", "%n", "%1$d") is kept
// as written and consumes nothing, so such a text can never make the
// formatter read a value it was not given. Substituted texts are not read
// again. A directive with no text left for it is kept as written.
namespace platform::base {

std::string formatObjectsOnly(std::string_view format, const std::vector<std::string>& texts);

}  // namespace platform::base
