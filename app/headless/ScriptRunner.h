// Drives the app without a screen: plays a script of user actions, one a
// line, on the main queue, and prints what a user would see.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumidor::headless {

// One checked line of a script.
struct ScriptStep {
  std::size_t line = 0;  // its line in the script, from 1
  std::string action;
  std::string argument;  // empty when the action was given none
};

// Checks a whole script before anything of it runs: each line is blank, a
// comment ("# ..."), or a known action with the arguments it takes.
// Answers the steps; or nothing, with one message per bad line in
// *problems, each naming `name` and the line ("demo.script:7: unknown
// action 'sign_in'").
std::optional<std::vector<ScriptStep>> checkScript(const std::vector<std::string>& lines, const std::string& name,
                                                   std::vector<std::string>* problems);

// Plays `steps` from the first; an action that waits for the middleware
// runs its work on a global queue and comes back to the main queue to go
// on. "quit" ends the script with status 0; an action that could not get
// its data ends it with status 1, its message (with the error) on standard
// error. `ended` then runs on the main queue. Without either the app keeps
// running after the last step.
void playScript(std::vector<ScriptStep> steps, std::function<void(int status)> ended);

// The actions and their arguments, for --help.
const char* actionsHelp();

}  // namespace lumidor::headless
