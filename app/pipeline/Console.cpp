/*
 * Forwards console lines and the enabled check unchanged to the platform console.
 */
#include "pipeline/Console.h"

#include "platform/base/Console.h"

namespace lumidor {

void consolePrint(std::string_view line) { platform::base::Console::print(line); }
bool consoleEnabled() { return platform::base::Console::enabled(); }

}  // namespace lumidor
