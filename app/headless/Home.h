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
// The log of the run before: LumidorTV.previous.log beside it.
std::string previousLogFilePath();
// Before a new run's log starts, the last run's log (and its rolled-over
// ".1" copy) become the previous log, so a run that failed can still be read
// after the next start. Answers why that failed, or nothing.
std::optional<std::string> keepPreviousLog();

}  // namespace lumidor::headless
