#pragma once
// Tests that run one after the other in one process (a whole suite with
// --gtest_filter='Suite.*', as a developer runs it) each get their own app
// home, as they do in a process of their own; what a program's singletons
// keep across tests is put back by the resets registered here.
#include <functional>

namespace lumidor_test {

// Runs before every test of the process but the first, once the test's own
// home is in place: a singleton's state a test may leave behind goes.
void addResetBetweenTests(std::function<void()> reset);

// Runs before every test of the process but the first, while the home of
// the test before is still in place: work that test handed to a queue and
// that writes into the current home (stored values) finishes there, not in
// the next test's home.
void addFinishBeforeNewHome(std::function<void()> finish);

}  // namespace lumidor_test
