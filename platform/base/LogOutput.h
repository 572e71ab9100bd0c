#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Where the lines of the system log and of the console go when no test sink
// has taken them: standard error (the default), a log file, both, or
// nowhere. The headless app sends them to its log file, so the terminal
// carries only what the app shows; --verbose copies them to standard error.
namespace platform::base::LogOutput {

// From now on lines go to the file at `path` (made or emptied; with
// `append`, made or added to), and to standard error too when `mirror`.
// False, with the reason in *problem, when the file cannot be opened; the
// output is then left as it was.
bool toFile(const std::string& path, bool mirror, std::string* problem = nullptr, bool append = false);
// Lines go to standard error alone (the default).
void toStandardError();
// Lines go nowhere; texts built only to be logged need not be built.
void discard();

// The log file's path; empty when lines go to no file.
std::string filePath();
// Whether a line written now reaches anything.
bool takesLines();
// Writes one whole line (a line break is added) where the output points.
// A line longer than kMaxLineBytes is cut there, with a note of how much
// was left out.
void write(std::string_view line);

// The log file never holds more than its limit: a line that would pass it
// rolls the file over to "<path>.1" (replacing the one before) and starts
// the file anew, so the two together stay under twice the limit whatever is
// written.
inline constexpr std::size_t kMaxLineBytes = 16 * 1024;
inline constexpr std::size_t kDefaultFileLimit = 8 * 1024 * 1024;
void setFileLimit(std::size_t bytes);
std::size_t fileLimit();

}  // namespace platform::base::LogOutput
