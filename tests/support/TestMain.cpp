// Every test program starts here. Each test runs in its own process (CTest
// runs them one by one), and each process gets a fresh, empty app home.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dispatch/Exit.h"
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
      setenv("LUMIDOR_HOME", dir, 1);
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

// A failing screen test's picture goes beside the build's test programs
// (test-pictures/<suite>.<test>-<n>.png), or under LUMIDOR_TEST_PICTURES.
class PicturePerTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& test) override {
    const char* folder = std::getenv("LUMIDOR_TEST_PICTURES");
    std::string name = std::string(test.test_suite_name()) + "." + test.name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    const auto base = folder && *folder ? std::filesystem::path(folder)
                                        : std::filesystem::current_path() / "test-pictures";
    platform::ui::UIDriver::setFailurePicturePrefix((base / name).string());
  }
  void OnTestEnd(const ::testing::TestInfo&) override { platform::ui::UIDriver::setFailurePicturePrefix(""); }
};

}  // namespace

// fontconfig keeps what it allocates by encoded offsets the leak checker
// cannot follow: its caches are not leaks of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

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
#ifdef LUMIDOR_TESTS_DRAW
  platform::render::Renderer::install();
#endif
  return RUN_ALL_TESTS();
}
