// The headless app's home folder as it starts: can it be written, and where
// its log goes.
#pragma once

#include <optional>
#include <string>

namespace lumidor::headless {

// Makes the home folder and the folders the app keeps files in, and tries
// each with a file written and removed. Answers the first that cannot be
// written, as "cannot write to <path>: <reason>"; nothing when all can.
std::optional<std::string> unwritableHomeFolder();

// The log file of a run: LumidorTV.log in the documents folder, where the
// debug screen finds the app's log files.
std::string logFilePath();

}  // namespace lumidor::headless
