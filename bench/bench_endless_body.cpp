// The app's resident peak while a channel list that never ends (and names
// no length) is read to the body limit and refused, against the same app
// signed in and given the plain channel list. Each figure is one child run
// of this program (`plain` or `endless`), so neither peak hides in the
// other; each child signs the demo household in with its PIN, asks for the
// channel list once and tells its peak (VmHWM). The simulated middleware
// runs in a process of its own, forked by the child before any thread is
// made, so its memory is not counted.
//
// The goal, over the plain figure: the body limit once (the bytes collected
// up to it), one more copy of it (what a body that ends just under the limit
// costs while its blocks are joined for its reader) and 16 MB for what the
// layers keep on the way (each layer's undelivered bytes are held to 2 MB,
// the allocator's extents and the transport's buffers).
//
// Bounded: a child that has not answered in kChildSeconds is killed and its
// figure is "n/a".
#include "Goal.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/KLConfigurationManager.h"
#include "middleware/responses/KLChannelsResponse.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/signin/KLDeviceManager.h"
#include "middleware/signin/KLUserManager.h"
#include "pipeline/KolvaneSdk.h"
#include "platform/base/LogOutput.h"
#include "platform/net/CollectedBody.h"
#include "platform/net/CurlTransport.h"
#include "sim/Fault.h"
#include "sim/Middleware.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 3;
constexpr int kChildSeconds = 120;
constexpr double kMB = 1024.0 * 1024.0;
const double kLimitMB = static_cast<double>(platform::net::detail::CurlTransport::kMaxBodyBytesTogether) / kMB;
const double kGoalMB = 2 * kLimitMB + 16;

// A line of /proc/self/status in MB ("VmHWM", "VmRSS"); 0 if not found.
double statusMB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.compare(0, key.size(), key) == 0) return std::atof(line.c_str() + key.size()) / 1024.0;
  }
  return 0;
}

// The simulated middleware in a process of its own, the channel list
// endless when asked; its port, or 0.
int startServer(bool endless, pid_t* child) {
  int toParent[2];
  if (pipe(toParent) != 0) return 0;
  *child = fork();
  if (*child < 0) return 0;
  if (*child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    close(toParent[0]);
    static lumidor::sim::Middleware sim;
    if (endless) sim.addFault("GET", "CHANNELS_LIST_URL", lumidor::sim::Fault::endlessBody().everyTime());
    const int port = sim.start();
    if (write(toParent[1], &port, sizeof port) != sizeof port) _exit(1);
    close(toParent[1]);
    for (;;) pause();
  }
  close(toParent[1]);
  int port = 0;
  if (read(toParent[0], &port, sizeof port) != sizeof port) port = 0;
  close(toParent[0]);
  return port;
}

// One child run: prints "figures <signed-in peak> <final peak> <held body peak> <ok>" and exits.
int runChild(bool endless) {
  pid_t server = -1;
  const int port = startServer(endless, &server);
  char home[] = "/tmp/lumidor-bench-XXXXXX";
  if (!std::getenv("LUMIDOR_HOME") && mkdtemp(home)) setenv("LUMIDOR_HOME", home, 1);
  platform::base::LogOutput::discard();
  bool ok = false;
  double signedIn = 0;
  if (port != 0) {
    lumidor::KLConfigurationManager::sharedInstance().updateServerConfig("http://127.0.0.1:" + std::to_string(port),
                                                                         "");
    auto& users = lumidor::KLUserManager::sharedInstance();
    if (users.authorizeUserWithPin("482915", nullptr)) {
      lumidor::KolvaneSdk::sharedInstance().setUserDataWithUserManager(users,
                                                                      lumidor::KLDeviceManager::sharedInstance());
      signedIn = statusMB("VmHWM");
      platform::net::CollectedBody::takePeakHeldBodyBytes();
      auto request = lumidor::KLRestAPIManager::sharedInstance().requestChannels();
      // The plain list is taken; the endless one is refused, nothing taken.
      ok = endless ? request->error() && !request->channels() : request->channels() && !request->error();
    }
  }
  const double held = static_cast<double>(platform::net::CollectedBody::takePeakHeldBodyBytes()) / kMB;
  std::printf("figures %.1f %.1f %.1f %d\n", signedIn, statusMB("VmHWM"), held, ok ? 1 : 0);
  std::fflush(stdout);
  if (server > 0) {
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
  }
  _exit(0);  // the app's workers need no orderly teardown here
}

struct Figures {
  double signedIn = 0, peak = 0, held = 0;
  bool ok = false;
};

// Runs this program as `mode` and reads its figures; all 0 when it failed
// or outlasted kChildSeconds.
Figures runAs(const char* self, const char* mode) {
  Figures f;
  int out[2];
  if (pipe(out) != 0) return f;
  const pid_t child = fork();
  if (child < 0) return f;
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl(self, self, mode, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string text;
  const auto deadline = Clock::now() + std::chrono::seconds(kChildSeconds);
  bool done = false;
  while (!done && Clock::now() < deadline) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(out[0], &readable);
    timeval wait{1, 0};
    if (select(out[0] + 1, &readable, nullptr, nullptr, &wait) > 0) {
      char buffer[512];
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) done = true;
      else text.append(buffer, static_cast<std::size_t>(n));
    }
  }
  close(out[0]);
  if (!done) kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  const auto at = text.find("figures ");
  int ok = 0;
  if (done && at != std::string::npos &&
      std::sscanf(text.c_str() + at, "figures %lf %lf %lf %d", &f.signedIn, &f.peak, &f.held, &ok) == 4) {
    f.ok = ok == 1;
  }
  if (!f.ok) f = Figures{};
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "plain") == 0) return runChild(false);
  if (argc > 1 && std::strcmp(argv[1], "endless") == 0) return runChild(true);

  std::vector<double> plain, endless, over, held;
  bool failed = false;
  for (int run = 0; run < kRuns; ++run) {
    const Figures p = runAs("/proc/self/exe", "plain");
    const Figures e = runAs("/proc/self/exe", "endless");
    std::printf("run %d: plain sign-in and list: peak %.1f MB (%.1f MB signed in); endless list: peak %.1f MB "
                "(%.1f MB signed in), bodies held at most %.1f MB\n",
                run + 1, p.peak, p.signedIn, e.peak, e.signedIn, e.held);
    if (!p.ok || !e.ok) {
      failed = true;
      continue;
    }
    plain.push_back(p.peak);
    endless.push_back(e.peak);
    over.push_back(e.peak - p.peak);
    held.push_back(e.held);
  }
  using lumidor::bench::median;
  std::printf("medians: plain %.1f MB, endless %.1f MB, over the plain %.1f MB (highest %.1f MB), bodies held %.1f MB "
              "(limit %.0f MB)\n",
              median(plain), median(endless), median(over), over.empty() ? 0 : *std::max_element(over.begin(), over.end()),
              median(held), kLimitMB);
  lumidor::bench::reportGoal("endless channel list, resident peak over a plain sign-in",
                             failed ? 0 : std::max(median(over), 1e-3), lumidor::bench::Want::AtMost, kGoalMB, " MB");
  return 0;
}
