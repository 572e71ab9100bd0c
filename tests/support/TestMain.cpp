// Every test program starts here. CTest runs a program's tests in batches,
// several to a process (tools/test-batch); each process gets a fresh, empty
// app home, and each test after the first a home of its own inside it.
#include <gtest/gtest.h>

#include "support/SourceTree.h"
#include "support/TestIsolation.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/Environment.h"
#include "platform/dispatch/Exit.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/base/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/URLProtocol.h"
#include "platform/ui/UIDriver.h"
#ifdef LUMIDOR_TESTS_DRAW
#include "platform/render/Renderer.h"
#endif

namespace {

constexpr double kFinishTimeout = 60;

class FreshHome : public ::testing::Environment {
 public:
  void SetUp() override {
    // A death test's child process runs this again: it keeps its parent's home.
    if (std::getenv("LUMIDOR_TEST_HOME_OWNER")) return;
    std::string tmpl = (std::filesystem::temp_directory_path() / "lumidor-test-XXXXXX").string();
    if (char* dir = mkdtemp(tmpl.data())) {
      home_ = dir;
      platform::base::environment::set("LUMIDOR_HOME", dir);
      setenv("LUMIDOR_TEST_HOME_OWNER", "1", 1);
    }
  }
  void TearDown() override {
    // The orderly exit the app makes: what the test left on the queues
    // (pending storage writes, loads still finishing) ends before the home
    // goes and before static storage is torn down under a running worker.
    if (!platform::dispatch::finishWorkers(kFinishTimeout)) {
      std::fprintf(stderr, "Workers were still busy %g s after the last test; exiting anyway.\n", kFinishTimeout);
    }
    std::error_code ec;
    if (!home_.empty() && !std::getenv("LUMIDOR_KEEP_TEST_HOME")) std::filesystem::remove_all(home_, ec);
  }

 private:
  std::string home_;
};

std::vector<std::function<void()>>& resetsBetweenTests() {
  static auto* resets = new std::vector<std::function<void()>>();
  return *resets;
}

std::vector<std::function<void()>>& finishesBeforeNewHome() {
  static auto* finishes = new std::vector<std::function<void()>>();
  return *finishes;
}

// Every test of a process but the first gets a home of its own, inside the
// process's, and the program's singletons are put back: a test sees no
// guide database, stored answer, setting or cached list of the one before.
class HomePerTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    if (++started_ == 1) return;
    // Through base::environment: a worker the test before left running may
    // be reading the home right now.
    const auto processHome = platform::base::environment::get("LUMIDOR_HOME");
    if (!processHome || processHome->empty()) return;
    if (root_.empty()) root_ = *processHome;
    // What the test before left running (a look-up on a worker, the blocks
    // it posts to the main queue) ends in its own home, before the home
    // moves and the singletons are put back under it.
    if (!platform::dispatch::waitForWorkers(kFinishTimeout)) {
      std::fprintf(stderr, "Workers the test before left were still busy after %g s; going on.\n", kFinishTimeout);
    }
    platform::dispatch::drainMain();
    for (const auto& finish : finishesBeforeNewHome()) finish();
    const auto home = std::filesystem::path(root_) / ("test-" + std::to_string(started_));
    std::error_code ec;
    std::filesystem::create_directories(home, ec);
    std::filesystem::permissions(home, std::filesystem::perms::owner_all, ec);
    platform::base::environment::set("LUMIDOR_HOME", home.c_str());
    platform::foundation::UserDefaults::resetStandardForTests();
    // A protocol class a test registered, or a clock it installed, would
    // answer the next test's requests and times.
    for (const auto& protocol : platform::net::URLProtocol::registeredClasses()) {
      platform::net::URLProtocol::unregisterClass(protocol);
    }
    platform::base::Clock::setCurrent(nullptr);
    for (const auto& reset : resetsBetweenTests()) reset();
  }

  int started_ = 0;
  std::string root_;
};

// A failing screen test's picture goes beside the build's test programs
// (build/<preset>/tests/test-pictures/<suite>.<test>-<n>.png), or under
// LUMIDOR_TEST_PICTURES: never into the checkout, whatever the folder the
// test program was started from.
class PicturePerTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& test) override {
    std::string name = std::string(test.test_suite_name()) + "." + test.name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    const std::filesystem::path base = lumidor_test::picturesFolder();
    platform::ui::UIDriver::setFailurePicturePrefix((base / name).string());
  }
  void OnTestEnd(const ::testing::TestInfo&) override { platform::ui::UIDriver::setFailurePicturePrefix(""); }
};

}  // namespace

namespace lumidor_test {

void addResetBetweenTests(std::function<void()> reset) { resetsBetweenTests().push_back(std::move(reset)); }

void addFinishBeforeNewHome(std::function<void()> finish) { finishesBeforeNewHome().push_back(std::move(finish)); }

}  // namespace lumidor_test

// fontconfig keeps what it allocates by encoded offsets the leak checker
// cannot follow: its caches are not leaks of ours. Nor is the one-time
// allocation of NSS, which liboauth signs with: a program that does not
// also load libmpv (whose libraries hold NSS's state) sees it unreached at
// exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libnss3.so\n"; }

#if defined(__SANITIZE_THREAD__)
// Pango loads fontconfig on a thread of its own and hands it over with
// GLib's futex-based locks, which ThreadSanitizer does not see: the reads
// after the hand-over look like races inside fontconfig. Not ours.
// libmpv and FFmpeg, not built with ThreadSanitizer, count their buffers'
// references with atomics it cannot see: their threads' frees of a buffer
// another of their threads made are reported as races.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libfontconfig.so\nrace:libmpv.so\nrace:libavutil.so\nrace:libavcodec.so\nrace:libavformat.so\n"
         "race:libswscale.so\nrace:libswresample.so\n";
}
#endif

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new FreshHome);
  ::testing::UnitTest::GetInstance()->listeners().Append(new PicturePerTest);
  ::testing::UnitTest::GetInstance()->listeners().Append(new HomePerTest);
#ifdef LUMIDOR_TESTS_DRAW
  platform::render::Renderer::install();
#endif
  return RUN_ALL_TESTS();
}
