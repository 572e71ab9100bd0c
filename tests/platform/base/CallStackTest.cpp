// How call-stack lines name the function of a frame.
#include <gtest/gtest.h>

#include "platform/base/CallStack.h"

namespace {

using platform::base::callStackFunctionName;

// Only class and method survive from a demangled name: the return type, namespaces, template
// arguments, parameters and trailing const or clone marks all go. A lambda is named after the
// method around it, so `lumidor::Manager::load()::{lambda()#1}::operator()() const` gives
// `-[Manager load]`. With no class left, the bare function name stands alone, as for
// `helper(int)`.
TEST(CallStackTest, FunctionNamesInThePlatformsForm) {
  const std::pair<std::string, std::string> cases[] = {
      {"lumidor::KLRestAPIManager::isSignedIn()", "-[KLRestAPIManager isSignedIn]"},
      {"lumidor::KLRestAPIManager::requestDeviceList(long*, std::shared_ptr<platform::base::Error const>*) const",
       "-[KLRestAPIManager requestDeviceList]"},
      {"pavkit::Pavkit::traceCallStack[abi:cxx11]()", "-[Pavkit traceCallStack]"},
      {"(anonymous namespace)::Probe::run()", "-[Probe run]"},
      {"(anonymous namespace)::helper()", "helper"},
      {"std::vector<int, std::allocator<int> >::push_back(int const&)", "-[vector push_back]"},
      {"void lumidor::Cache<int>::store<std::string>(int, std::string)", "-[Cache store]"},
      {"lumidor::Manager::load()::{lambda()#1}::operator()() const", "-[Manager load]"},
      {"lumidor::Parser::operator()(int)", "-[Parser operator()]"},
      {"lumidor::Key::operator<(lumidor::Key const&) const", "-[Key operator<]"},
      {"main", "main"},
      {"start_thread", "start_thread"},
      {"helper(int)", "helper"},
      {"lumidor::Worker::run() [clone .cold]", "-[Worker run]"},
  };
  for (const auto& [demangled, expected] : cases) EXPECT_EQ(callStackFunctionName(demangled), expected) << demangled;
}

// Kept out of line so that it has a frame of its own for the test to find.
__attribute__((noinline)) std::vector<std::string> captureHere() {
  auto lines = platform::base::callStackSymbols();
  // Work after the call keeps it from becoming a tail call, which would drop this frame before the
  // stack is read.
  asm volatile("" ::: "memory");
  return lines;
}

TEST(CallStackTest, LinesAreNumberedFromTheCaller) {
  std::vector<std::string> lines = captureHere();
  ASSERT_GE(lines.size(), 2u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(lines[0].rfind("0   platform_tests ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(" captureHere + "), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1].rfind("1   ", 0), 0u) << lines[1];
}

}  // namespace
