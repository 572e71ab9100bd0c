// Drives the app without a screen: plays a script of user actions, one a
// line, on the main queue, and prints what a user would see.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lumidor::headless {

// Plays `lines` from the first; an action that waits for the middleware runs
// its work on a global queue and comes back to the main queue to go on.
// "quit" ends the script with status 0, a failed action with status 1 (its
// message on standard error); `ended` then runs on the main queue. Without
// either the app keeps running after the last line.
void playScript(std::vector<std::string> lines, std::function<void(int status)> ended);

// The actions and their arguments, for --help.
const char* actionsHelp();

}  // namespace lumidor::headless
