// Call-stack texts, read from the real stack of the test.
#include <gtest/gtest.h>

#include "pavkit/Pavkit.h"

namespace {

using pavkit::Pavkit;

// Frames of their own (never inlined, never turned into jumps), so the depths
// the operations count are this class's methods.
class StackProbe {
 public:
  __attribute__((noinline)) std::string classOfAsker() {
    std::string text = Pavkit::traceCallClassWithDetails(false);
    // Work left after the call, so the call cannot be the last thing this method does and its
    // frame is still on the stack while the trace is read.
    asm volatile("" ::: "memory");
    return text;
  }
  __attribute__((noinline)) std::string lineOfAskersCaller() {
    std::string text = Pavkit::traceCallClassWithDetails(true);
    asm volatile("" ::: "memory");
    return text;
  }
  __attribute__((noinline)) std::string outer() {
    // Adds one level: frame 0 is the library, 1 is lineOfAskersCaller and 2 is this method, hence
    // the line starting with "2" that the test below expects.
    std::string text = lineOfAskersCaller();
    asm volatile("" ::: "memory");
    return text;
  }
  __attribute__((noinline)) std::vector<std::string> stack() {
    auto lines = Pavkit::traceCallStack();
    asm volatile("" ::: "memory");
    return lines;
  }
};

TEST(PavkitDiagnostics, CallStackIsInnermostFirstInThePlatformsForm) {
  StackProbe probe;
  std::vector<std::string> lines = probe.stack();
  // Stops the test here on a short stack, since the lines below index into the vector.
  ASSERT_GE(lines.size(), 3u);
  // rfind with position 0 can only match at the very start, so this is a prefix test.
  EXPECT_EQ(lines[0].rfind("0   libPavkit ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(" -[Pavkit traceCallStack] + "), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1].rfind("1   pavkit_tests ", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find(" 0x"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find(" -[StackProbe stack] + "), std::string::npos) << lines[1];
}

TEST(PavkitDiagnostics, WithoutDetailsTheClassOfTheAskingMethod) {
  StackProbe probe;
  // The bare class name, without the method, offset or address that the detailed line carries.
  EXPECT_EQ(probe.classOfAsker(), "StackProbe");
}

TEST(PavkitDiagnostics, WithDetailsTheWholeLineOfTheAskersCaller) {
  StackProbe probe;
  std::string line = probe.outer();
  EXPECT_EQ(line.rfind("2   pavkit_tests ", 0), 0u) << line;
  EXPECT_NE(line.find(" -[StackProbe outer] + "), std::string::npos) << line;
}

class Declared : public pavkit::DeclaresProperties {
 public:
  // The order matters too, as the test compares whole vectors.
  std::vector<std::string> declaredPropertyNames() const override { return {"title", "startDate", "isLocked"}; }
};

TEST(PavkitDiagnostics, PropertyNamesOfTheObjectsOwnClass) {
  EXPECT_EQ(Pavkit::propertyNamesForObject(Declared()), (std::vector<std::string>{"title", "startDate", "isLocked"}));
}

}  // namespace
