// Drives the app without a screen: plays a script of user actions, one a
// line, on the main queue, and prints what a user would see.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumidor::headless {

// One checked line of a script.
struct ScriptStep {
  std::size_t line = 0;  // its line in the script, from 1
  std::size_t number = 0;  // its place among the script's steps, from 1
  std::string action;
  std::string argument;                // the first argument; empty when none
  std::vector<std::string> arguments;  // all of them, quotes taken off
};

// Checks a whole script before anything of it runs: each line is blank, a
// comment ("# ..."), or a known action with the arguments it takes, and at
// least one line is an action (an empty script is a bad one). A text
// with blanks is written in double quotes (tap "Sign in"); \" and \\ stand
// for a quote and a backslash inside one.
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
// "restart" ends it with kRestartStatus: the program then ends the app as a
// user closing it does and starts it again, which plays on from the step
// after the restart line (`afterLine`: the steps up to that line are skipped).
inline constexpr int kRestartStatus = -1;
void playScript(std::vector<ScriptStep> steps, std::function<void(int status)> ended, std::size_t afterLine = 0);
// The line of the "restart" that ended the script; 0 before one did.
std::size_t restartLine();
// Hands the screens told so far to the run the restart starts (in its
// environment, read by playScript); called once the workers have ended,
// as nothing else may touch the environment then.
void keepWalkForRestart();

// What one step that waits for the middleware may cost: the bytes of every
// answer it brings (its own requests and those of work it sets off) and
// the time it may take. Past either, every request of the step fails at
// once and the step fails with what ran out ("The step 'channels' was
// stopped: its answers passed 256 MB, the most one step may bring from the
// middleware."). One answer alone is capped lower still (the session's
// body limit); this bounds the sum, so a middleware that sends many large
// answers cannot keep a step going for half an hour.
struct StepLimits {
  std::int64_t bytes = std::int64_t{256} << 20;
  double seconds = 120;
};
void setStepLimits(StepLimits limits);

// With a folder, the screen's picture is written there after every step
// that changed it ("03-tap.png": the step's number and action); empty: no
// pictures. Answers how many were written so far.
void setPictureFolder(std::string folder);
std::size_t picturesWritten();

// With it, the script's "quit" leaves the app running and printing the
// middleware's pushed messages until it is stopped (tools/run --listen).
void setListenAtEnd(bool listen);

// The actions and their arguments, for --help.
const char* actionsHelp();

}  // namespace lumidor::headless
