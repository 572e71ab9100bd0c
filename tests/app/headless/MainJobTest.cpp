// The built app run as a user runs it (tools/run): its exit status, what
// reaches the terminal and what it writes into its home, against the
// simulated middleware in this process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "casting/KLGoogleCast.h"
#include "platform/base/Paths.h"
#include "platform/dispatch/RunLoop.h"
#include "sim/CastReceiver.h"
#include "sim/Middleware.h"
#include "sim/StoreCatalogue.h"
#include "sim/PushChannel.h"
#include "sim/RecordingCatalogue.h"
#include "support/SourceTree.h"

extern char** environ;

namespace lumidor::testing {
namespace {

namespace fs = std::filesystem;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Whether `number` stands in `text` as a number of its own (a PIN inside a
// longer run of digits, such as a time in milliseconds, is not a leak).
bool containsNumber(const std::string& text, const std::string& number) {
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  for (auto at = text.find(number); at != std::string::npos; at = text.find(number, at + 1)) {
    const bool before = at > 0 && isDigit(text[at - 1]);
    const bool after = at + number.size() < text.size() && isDigit(text[at + number.size()]);
    if (!before && !after) return true;
  }
  return false;
}

class MainJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = platform::base::Paths::home();  // this test's own fresh folder
    appHome_ = dir_ + "/app-home";
    outPath_ = dir_ + "/stdout.txt";
    errPath_ = dir_ + "/stderr.txt";
  }

  void TearDown() override {
    if (pid_ > 0 && !exitStatus_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Starts LumidorTV with `args` and LUMIDOR_HOME `home`; its standard
  // output and error go to files, standard input is empty.
  // `environment` adds variables for the app only: setting them in this
  // process races with the simulated middleware's threads reading theirs.
  void start(const std::vector<std::string>& args, const std::string& home,
             const std::vector<std::string>& environment = {}) {
    std::vector<std::string> words = {lumidor_test::appProgram()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    std::vector<std::string> variables = {"LUMIDOR_HOME=" + home};
    variables.insert(variables.end(), environment.begin(), environment.end());
    auto given = [&](const char* entry) {
      const char* equals = std::strchr(entry, '=');
      const std::size_t nameLength = equals ? static_cast<std::size_t>(equals - entry) + 1 : std::strlen(entry);
      for (const auto& variable : variables) {
        if (variable.compare(0, nameLength, entry, nameLength) == 0) return true;
      }
      return false;
    };
    for (char** e = environ; *e; ++e) {
      if (!given(*e)) variables.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(failed, 0) << std::strerror(failed);
  }

  // Waits for the app to end: its exit status (128 + the signal when one
  // ended it), or nothing when it is still running after `seconds`.
  std::optional<int> waitForExit(double seconds = 90.0) {
    platform::dispatch::runMainUntil(
        [this] {
          if (exitStatus_) return true;
          int status = 0;
          if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
          exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          return true;
        },
        seconds);
    return exitStatus_;
  }

  // Waits until standard output holds `text`; false when the app ended
  // without it or `seconds` passed.
  bool waitForOutput(const std::string& text, double seconds = 90.0) {
    auto shown = [&] { return readFile(outPath_).find(text) != std::string::npos; };
    platform::dispatch::runMainUntil(
        [&] {
          if (shown()) return true;
          int status = 0;
          if (!exitStatus_ && waitpid(pid_, &status, WNOHANG) == pid_) {
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          }
          return exitStatus_.has_value();
        },
        seconds);
    return shown();
  }

  // Waits until the app holds a message stream open; false when it ended
  // first or `seconds` passed. The bound only guards against a hang: a
  // loaded machine under the sanitizers takes minutes to sign in.
  bool waitForPushStream(double seconds = 240.0) {
    platform::dispatch::runMainUntil(
        [&] {
          if (sim_.push().openStreams() >= 1) return true;
          int status = 0;
          if (!exitStatus_ && waitpid(pid_, &status, WNOHANG) == pid_) {
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          }
          return exitStatus_.has_value();
        },
        seconds);
    return sim_.push().openStreams() >= 1;
  }

  std::string out() const { return readFile(outPath_); }
  std::string err() const { return readFile(errPath_); }

  // The log files the app left in a home.
  static std::vector<std::string> logFiles(const std::string& home) {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(home, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_regular_file() && it->path().extension() == ".log") found.push_back(it->path().string());
    }
    return found;
  }

  std::string demoScript() const { return lumidor_test::sourcePath("tools/demo.script"); }

  // For a failed walk: the app's log lines of its own, and every request
  // the middleware did not answer with success, with what set a refused
  // one apart (a rare failure leaves nothing else to look at).
  std::string whatWentWrong() {
    std::string text = "\nThe app's log:\n";
    std::istringstream log(readFile(appHome_ + "/Documents/LumidorTV.log"));
    for (std::string line; std::getline(log, line);) {
      if (line.find(" Message: ") != std::string::npos || line.find("INFO: Script: ") == 0) text += line + "\n";
    }
    text += "Requests not answered with success:\n";
    const auto all = sim_.requests();
    auto field = [](const std::string& header, const std::string& name) -> std::optional<std::string> {
      const auto at = header.find(name + "=\"");
      if (at == std::string::npos) return std::nullopt;
      const auto start = at + name.size() + 2;
      return header.substr(start, header.find('"', start) - start);
    };
    for (const auto& request : all) {
      if (request.status >= 200 && request.status < 400) continue;
      text += "  " + request.method + " " + request.path + " -> " + std::to_string(request.status);
      if (request.status == 401) {
        const std::string header = request.header("Authorization");
        const auto token = field(header, "oauth_token");
        const auto nonce = field(header, "oauth_nonce");
        const auto sameNonce = std::count_if(all.begin(), all.end(), [&](const sim::RecordedRequest& other) {
          return nonce && field(other.header("Authorization"), "oauth_nonce") == nonce;
        });
        if (header.empty()) text += " (no Authorization header)";
        else if (!token) text += " (no token)";
        else if (!sim_.catalogue().accessToken(*token)) text += " (a token the middleware does not know)";
        if (sameNonce > 1) text += " (its nonce sent " + std::to_string(sameNonce) + " times)";
      }
      text += "\n";
    }
    return text;
  }

  // Caching headers on every read, as tools/run's middleware sends them.
  static sim::Middleware::Options asTheProgramRunsIt() {
    sim::Middleware::Options options;
    options.endpointCaching = true;
    return options;
  }

  sim::Middleware sim_{asTheProgramRunsIt()};
  std::string dir_, appHome_, outPath_, errPath_;
  pid_t pid_ = -1;
  std::optional<int> exitStatus_;
};

// ThreadSanitizer slows the app several times over: under it the walk goes
// as far as the app's restart (sign-in, home, a film bought and watched
// through its break, the options, Settings) and ends there with its
// summary; the other presets walk it whole. Either ends within the bound on
// two busy cores (the test's ceiling in tests/CMakeLists.txt is above it).
#if defined(__SANITIZE_THREAD__)
constexpr bool kWholeWalk = false;
#else
constexpr bool kWholeWalk = true;
#endif
constexpr double kWalkBound = 870;

TEST_F(MainJobTest, TheDemoWalkShowsTheAppAndKeepsSecretsAndTheLogOffTheTerminal) {
  sim_.useDeployedMaxAges();  // as tools/run's middleware
  sim_.start();
  // The television the walk casts to, as tools/run starts it.
  sim::CastReceiver::Options castOptions;
  castOptions.friendlyName = "Living Room TV";
  castOptions.applicationId = KLGoogleCast::kReceiverAppID;
  castOptions.applicationNamespace = KLGoogleCast::kCustomNamespace;
  sim::CastReceiver receiver(castOptions);
  const int castPort = receiver.start();
  ASSERT_GT(castPort, 0);
  // Without pictures: drawn after every step under the sanitizers they
  // would take longer than the walk (the screen actions' tests keep them).
  std::string script = demoScript();
  if (!kWholeWalk) {
    std::istringstream whole(readFile(script));
    std::string walk;
    for (std::string line; std::getline(whole, line) && line != "restart";) walk += line + "\n";
    script = dir_ + "/to-the-restart.script";
    writeFile(script, walk + "summary\nquit\n");
  }
  start({"--middleware", sim_.baseUrl(), "--script", script}, appHome_,
        {"LUMIDOR_CAST_RECEIVERS=127.0.0.1:" + std::to_string(castPort) + "/Living Room TV"});
  // The walk ends by itself, with its summary.
  ASSERT_EQ(waitForExit(kWalkBound), 0) << out() << err() << whatWentWrong();
  if (kWholeWalk) {
    // The channel the walk cast played on the television, and the player
    // opened again joined it instead of loading it again.
    EXPECT_TRUE(receiver.waitForLog("PLAYING http://", 1)) << "the receiver did not play the cast";
    int launches = 0, loads = 0;
    for (const auto& message : receiver.received()) {
      launches += message.type == "LAUNCH";
      loads += message.type == "LOAD";
    }
    EXPECT_EQ(launches, 1);
    EXPECT_EQ(loads, 1);
  }
  // The film the walk buys by the screens, after a wrong PIN, is bought once.
  EXPECT_EQ(sim::storeCatalogue(sim_).purchaseCount(1001, "pg-film-5011"), 1u);
  // The bookmark he set past the ad break is the middleware's, and the film
  // opened again resumed where he left it, after the bookmark.
  const auto bookmarks = sim::recordingCatalogueOf(sim_)->bookmarks(1001);
  const auto manual = std::find_if(bookmarks.begin(), bookmarks.end(), [](const auto& b) {
    return b.value("type", "") == "MANUAL" && b.value("contentUid", "") == "10110";
  });
  ASSERT_NE(manual, bookmarks.end()) << bookmarks.dump();
  EXPECT_GE((*manual)["offset"].template get<long long>(), 20) << "the bookmark is past the break";
  auto seconds = [&](const std::string& after) {
    const std::string shown = out();
    const auto at = shown.find(after);
    if (at == std::string::npos) return -1;
    const std::string time = shown.substr(at + after.size(), 5);
    return std::stoi(time.substr(0, 2)) * 60 + std::stoi(time.substr(3, 2));
  };
  const int bookmarked = seconds("Film: bookmarked at ");
  EXPECT_EQ(bookmarked, (*manual)["offset"].template get<long long>()) << out();
  // Left once the bars had hidden after the bookmark: at or after it (the
  // film, asked for again after its break, may still be loading then on a
  // busy machine).
  EXPECT_GE(seconds("Film: resumed at "), bookmarked) << out();

  // The terminal tells the walk by its screens, with what they show, and
  // ends with the summary; the data the screens show is not dumped beside
  // them.
  const std::string shown = out();
  std::vector<std::string> told = {"Signed in as Marko\n", "Home: 8 favourite channels, most watched on TV and films\n",
                                   "Bought: The Golden Witness\n", ", recording\n", ", a reminder set\n",
                                   ", a recommended film\n", "The walk is over: "};
  std::vector<std::string> screens = {"Signed in as Marko", "Home", "Bought"};
  if (kWholeWalk) {
    told.insert(told.end(), {"The app is closed and started again.\n", "Live: 1. TV Slovenija 1, playing\n",
                             "Films: top rated, 45 to the end\n"});
    screens.insert(screens.end(), {"Live", "Search"});
  }
  for (const std::string& line : told) EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << shown;
  // The screens before the restart are in the summary too; so is how long
  // each took to show.
  const auto summary = shown.find("The walk is over: ");
  ASSERT_NE(summary, std::string::npos) << shown;
  for (const auto& screen : screens) {
    EXPECT_NE(shown.find("\n  " + screen, summary), std::string::npos) << screen << "\n" << shown;
  }
  EXPECT_NE(shown.find(" shown after\n", summary), std::string::npos) << shown;
  for (const char* dump : {"Channels (", "Guide of ", "Debug screen:", "Push: ", "Is Product purchased",
                           "fetchSubscriptionsFor"}) {
    EXPECT_EQ(shown.find(dump), std::string::npos) << dump << "\n" << shown;
  }
  // The walk searched the catalogue and the video site's stand-in, never
  // leaving the machine, and paged the top-rated films to their end.
  if (kWholeWalk) {
    EXPECT_FALSE(sim_.requestsTo("SEARCH_URL").empty());
    EXPECT_FALSE(sim_.requestsTo("/youtube/v3/search").empty());
  }
  // The terminal carries what the app shows; the log goes to its file,
  // named once.
  const std::string logPath = appHome_ + "/Documents/LumidorTV.log";
  EXPECT_EQ(err(), "log: " + logPath + "\n");
  const auto logs = logFiles(appHome_);
  ASSERT_EQ(logs, std::vector<std::string>{logPath});
  const std::string log = readFile(logPath);
  // Signed in by the screens: the PIN typed on the authorisation screen,
  // then again by the profile list after the avatar's sign-out.
  EXPECT_NE(log.find("INFO: Script: tap"), std::string::npos) << "the system log";
  EXPECT_EQ(log.find("INFO: Script: sign-in"), std::string::npos) << "no shortcut past the screens";
  EXPECT_NE(log.find("INSERT OR IGNORE INTO programs"), std::string::npos) << "the console";
  EXPECT_EQ(shown.find("INSERT"), std::string::npos);

  // The middleware's caching headers are at work: repeated reads are served
  // from stored answers, a stored answer past its lifetime is refreshed by a
  // 304, and a day of guide crosses the wire once.
  EXPECT_NE(log.find("Serving cached response for:"), std::string::npos);
  const auto headerless = log.find("Cache-Control headers not present");
  EXPECT_EQ(headerless, std::string::npos) << log.substr(headerless == std::string::npos ? 0 : headerless, 200);
  const auto received = sim_.requests();
  EXPECT_TRUE(std::any_of(received.begin(), received.end(), [](const sim::RecordedRequest& r) {
    return r.status == 304 && (r.hasHeader("If-Modified-Since") || r.hasHeader("If-None-Match"));
  })) << "no stored answer was refreshed";
  std::map<std::string, int> guideDays;
  for (const auto& request : sim_.requestsTo("EPG_LIST_URL")) {
    if (request.status == 200) ++guideDays[request.path + "?" + request.query];
  }
  EXPECT_FALSE(guideDays.empty());
  for (const auto& [day, times] : guideDays) EXPECT_EQ(times, 1) << day;

  // No secret is written anywhere the app writes text.
  struct Written {
    std::string where, text;
  };
  std::vector<Written> written = {{"standard output", shown}, {"standard error", err()}};
  for (const auto& path : logs) written.push_back({path, readFile(path)});
  const auto tokens = sim_.catalogue().issuedTokens();
  ASSERT_GE(tokens.size(), 2u) << "a request token and an access token";
  std::vector<std::string> secrets;
  for (const auto& [key, secret] : tokens) {
    secrets.push_back(key);
    secrets.push_back(secret);
  }
  for (const auto& consumer : sim_.catalogue().consumers()) secrets.push_back(consumer.secret);
  // Every profile's PIN and the person's data: e-mail, phone, address and
  // birth date.
  std::vector<std::string> pins, personal;
  for (long long id : {1001LL, 1002LL, 1003LL}) {
    const auto profile = sim_.catalogue().profile(id);
    if (!profile) continue;
    if (auto pin = profile->value("authPin", std::string()); !pin.empty()) pins.push_back(pin);
    for (const char* field : {"email", "phoneNum", "address", "birthDate"}) {
      const auto it = profile->find(field);
      if (it != profile->end() && it->is_string() && !it->get<std::string>().empty()) personal.push_back(it->get<std::string>());
    }
  }
  ASSERT_FALSE(pins.empty());
  ASSERT_FALSE(personal.empty());
  // Besides what the app prints, every file of its home but the keychain
  // store, which is where secrets belong.
  const std::string keychain = appHome_ + "/Library/Keychains/keychain.json";
  ASSERT_TRUE(fs::exists(keychain)) << "the keychain store is where the walk left it";
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(appHome_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file() || it->path() == keychain || it->path().extension() == ".log") continue;
    written.push_back({it->path().string(), readFile(it->path().string())});
  }
  for (const auto& w : written) {
    EXPECT_FALSE(containsNumber(w.text, "482915")) << "the PIN in " << w.where;
    for (const auto& pin : pins) EXPECT_FALSE(containsNumber(w.text, pin)) << "a profile's PIN in " << w.where;
    for (const auto& datum : personal) EXPECT_EQ(w.text.find(datum), std::string::npos) << datum << " in " << w.where;
    for (const auto& secret : secrets) {
      ASSERT_FALSE(secret.empty());
      EXPECT_EQ(w.text.find(secret), std::string::npos) << secret << " in " << w.where;
    }
  }
}

// The data actions left the walk but stay for scripts; with --listen the
// script's quit leaves the app printing the middleware's pushed messages.
TEST_F(MainJobTest, TheDataActionsStayForScriptsAndListenKeepsTheAppUpAfterQuit) {
  sim_.useDeployedMaxAges();
  sim_.start();
  // Signed in by the screens, as the walk did before it printed them.
  writeFile(dir_ + "/data.script",
            "wait-for \"Welcome to Lumidor TV!\" 30\npress-alert \"OK\"\nwait-for \"Enter authorization PIN\" 30\n"
            "type \"482915\" \"Enter authorization PIN\"\ntap \"Authorize\"\nwait-for \"avatar button\" 60\n"
            "wait-for \"favourite channels widget item\" 60\n"
            "profile\ndevices\nchannels\ncategories\nguide\nrecordings\nreminders\npurchases\n"
            "entitlement\nfilms\nnewer-channels\nnewer-channels\npromotions\non-air 5\n"
            "await-push CHANNELS 60\nnewer-channels\ndebug\nquit\n");
  start({"--middleware", sim_.baseUrl(), "--script", dir_ + "/data.script", "--listen"}, appHome_);
  // The walk waits for the operator's change of the channel list, then
  // lists the newer road's channels again.
  ASSERT_TRUE(waitForOutput("Waiting up to 60 s for a pushed CHANNELS change", 240)) << out() << err() << whatWentWrong();
  ASSERT_TRUE(sim_.push().waitForStreams(1, std::chrono::seconds(90))) << err() << whatWentWrong();
  bool changed = false;
  for (int attempt = 0; attempt < 50 && !changed; ++attempt) {
    sim_.push().send(nlohmann::json::array({sim::PushChannel::resourceChanged("CHANNELS")}));
    changed = waitForOutput("The middleware says the CHANNELS changed.", 1.0);
  }
  ASSERT_TRUE(changed) << out() << err() << whatWentWrong();
  ASSERT_TRUE(waitForOutput("Listening for the middleware's messages", 120.0)) << out() << err() << whatWentWrong();
  // A CHANNELS change sent above after the script had seen one can be
  // shown here too, so the wait is for this very message.
  bool pushed = false;
  for (int attempt = 0; attempt < 90 && !pushed; ++attempt) {
    sim_.push().send(nlohmann::json::array({sim::PushChannel::generic("Hello from the operator")}));
    pushed = waitForOutput("Push: Generic: Hello from the operator", 1.0);
  }
  ASSERT_TRUE(pushed) << out() << err() << whatWentWrong();
  EXPECT_FALSE(exitStatus_) << "the quit did not end the app";
  kill(pid_, SIGTERM);
  ASSERT_EQ(waitForExit(), 0) << err();
  const std::string shown = out();
  for (const char* heading :
       {"Signed in: profile 1001 \"Marko\"", "Devices (", "Channels (", "Channel categories (", "Favourite channels (",
        "Guide of ", "Recordings (", "Reminders (", "Purchased products (", "Films, first page (",
        "Newer road channel categories (", "Promotions (", "On air on the first 5 channels",
        "The middleware says the CHANNELS changed.", "Debug screen:", "Push: Generic: Hello from the operator"}) {
    EXPECT_NE(shown.find(heading), std::string::npos) << heading << "\n" << shown;
  }
  EXPECT_EQ(err(), "log: " + appHome_ + "/Documents/LumidorTV.log\n");
}

TEST_F(MainJobTest, TheAppStartsWithTheSplashScreenAndItsPictureIsKept) {
  sim_.start();
  // The script's first step runs before anything the start-up asks for can
  // come back, so it sees the splash; a step that lets the app run first
  // (a wait) may already find the screen after it, the splash lasting only
  // as long as the start-up's first answers take.
  writeFile(dir_ + "/splash.script", "outline\nquit\n");
  const std::string pictures = dir_ + "/pictures";
  start({"--middleware", sim_.baseUrl(), "--script", dir_ + "/splash.script", "--pictures", pictures}, appHome_);
  ASSERT_EQ(waitForExit(), 0) << out() << err();
  EXPECT_NE(out().find("label=\"splash picture\""), std::string::npos) << out();
  EXPECT_NE(out().find("label=\"operator logo\""), std::string::npos) << out();
#ifdef LUMIDOR_TESTS_DRAW
  // Named by its step and the screen it shows.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(pictures)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  ASSERT_FALSE(names.empty()) << err();
  EXPECT_EQ(names.front(), "001-splash-screen.png") << err();
#endif
}

#ifdef LUMIDOR_TESTS_DRAW
// Two steps told on one screen each keep a picture under their own name:
// the second no longer takes the first one's away.
TEST_F(MainJobTest, EveryToldStepKeepsItsPictureAlsoOnTheSameScreen) {
  sim_.start();
  // The first names no screen: its picture is named by the screen in front.
  writeFile(dir_ + "/told.script", "say \"Started\"\nsay \"Splash: second\"\nquit\n");
  const std::string pictures = dir_ + "/pictures";
  start({"--middleware", sim_.baseUrl(), "--script", dir_ + "/told.script", "--pictures", pictures}, appHome_);
  ASSERT_EQ(waitForExit(), 0) << out() << err();
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(pictures)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 2u) << err();
  EXPECT_EQ(names[0].rfind("001-", 0), 0u) << names[0];  // the splash or the welcome in front of it
  EXPECT_EQ(names[1], "002-splash.png");
}
#endif

// --check looks at the options and the script and stops: nothing starts
// and nothing is written, so a run's last home survives a mistyped option.
TEST_F(MainJobTest, CheckStopsBeforeAnythingIsWrittenAndNamesWhatIsWrong) {
  writeFile(dir_ + "/short.script", "profile\nquit\n");
  writeFile(dir_ + "/bad.script", "profile\nsign_in 1234\n");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string said;
  };
  const Case cases[] = {
      {{"--check", "--script", dir_ + "/short.script", "--pictures", dir_ + "/pictures"}, 0, ""},
      {{"--check", "--bogus"}, 2, "LumidorTV: unknown option --bogus (see --help)\n"},
      {{"--check", "--at", "25:99"}, 2, "LumidorTV: --at takes a time of day as HH:MM, was 25:99\n"},
      {{"--check", "--script", dir_ + "/bad.script"}, 2, "bad.script:2: unknown action 'sign_in'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    exitStatus_.reset();
    start(c.arguments, appHome_);
    ASSERT_EQ(waitForExit(), c.status) << err();
    EXPECT_EQ(out(), "");
    EXPECT_EQ(err(), c.said);
    EXPECT_FALSE(fs::exists(appHome_ + "/Documents/LumidorTV.log"));
    EXPECT_FALSE(fs::exists(dir_ + "/pictures"));
  }
}

TEST_F(MainJobTest, VerboseCopiesTheLogToStandardError) {
  writeFile(dir_ + "/short.script", "profile\nquit\n");
  start({"--verbose", "--script", dir_ + "/short.script"}, appHome_);
  ASSERT_EQ(waitForExit(), 0) << err();
  EXPECT_EQ(out(), "No profile is signed in.\n");
  const std::string log = readFile(appHome_ + "/Documents/LumidorTV.log");
  EXPECT_NE(log.find("INFO: Script: profile"), std::string::npos) << log;
  EXPECT_EQ(err().rfind("log: " + appHome_ + "/Documents/LumidorTV.log\n", 0), 0u) << err();
  EXPECT_NE(err().find("INFO: Script: profile"), std::string::npos) << err();
}

// The log of a run is still there after the next start, beside the new
// one, with its rolled-over part; the run before that is gone.
TEST_F(MainJobTest, EachStartKeepsTheLastRunsLogBesideItsOwn) {
  const std::string documents = appHome_ + "/Documents/";
  const struct {
    const char* script;
    const char* logged;  // what its log holds
  } runs[] = {{"profile\nquit\n", "INFO: Script: profile"},
              {"wait 0\nquit\n", "INFO: Script: wait"},
              {"quit\n", "INFO: Script: quit"}};
  for (std::size_t i = 0; i < std::size(runs); ++i) {
    SCOPED_TRACE(runs[i].script);
    if (i == 2) writeFile(documents + "LumidorTV.log.1", "the older part of the second run\n");
    writeFile(dir_ + "/run.script", runs[i].script);
    exitStatus_.reset();
    start({"--script", dir_ + "/run.script"}, appHome_);
    ASSERT_EQ(waitForExit(), 0) << err();
    EXPECT_EQ(err(), "log: " + documents + "LumidorTV.log\n");
    const std::string log = readFile(documents + "LumidorTV.log");
    EXPECT_NE(log.find(runs[i].logged), std::string::npos) << log;
    if (i == 0) {
      EXPECT_FALSE(fs::exists(documents + "LumidorTV.previous.log"));
      continue;
    }
    const std::string previous = readFile(documents + "LumidorTV.previous.log");
    EXPECT_NE(previous.find(runs[i - 1].logged), std::string::npos) << previous;
    EXPECT_EQ(log.find(runs[i - 1].logged), std::string::npos) << "the new log starts empty";
    if (i == 1) {
      EXPECT_FALSE(fs::exists(documents + "LumidorTV.previous.log.1"));
    }
  }
  EXPECT_EQ(readFile(documents + "LumidorTV.previous.log").find("INFO: Script: profile"), std::string::npos)
      << "only the last run is kept";
  EXPECT_EQ(readFile(documents + "LumidorTV.previous.log.1"), "the older part of the second run\n");
  EXPECT_FALSE(fs::exists(documents + "LumidorTV.log.1"));
}

TEST_F(MainJobTest, StoppingTheMiddlewareInTheMiddleOfTheWalkEndsItWithTheErrorAndStatusOne) {
  sim_.useDeployedMaxAges();
  sim_.start();
  // The films request is held until the middleware stops under it.
  sim_.addFault("GET", "MOVIES_LIST_URL", sim::Fault::delayed(std::chrono::minutes(5)));
  // The walk's data steps, signed in without the screens (the screens'
  // walk is the test above): the films come after the recordings, and
  // steps follow them.
  writeFile(dir_ + "/data.script",
            "sign-in 482915\nprofile\nchannels\nrecordings\nreminders\npurchases\nsubscriptions\nfilms\n"
            "promotions\ndebug\nlisten\n");
  start({"--middleware", sim_.baseUrl(), "--script", dir_ + "/data.script"}, appHome_);
  ASSERT_TRUE(platform::dispatch::runMainUntil([this] { return !sim_.requestsTo("MOVIES_LIST_URL").empty(); }, 300.0))
      << out() << err();
  sim_.stop();
  // The demo has no "quit": the failure ends it.
  ASSERT_EQ(waitForExit(), 1) << out() << err();
  EXPECT_NE(out().find("Recordings ("), std::string::npos) << "what came before was shown";
  EXPECT_EQ(out().find("Films, first page"), std::string::npos) << out();
  EXPECT_EQ(out().find("Debug screen:"), std::string::npos) << "nothing after the failure runs";
  EXPECT_NE(err().find("Films could not be listed: "), std::string::npos) << err();
  EXPECT_NE(err().find("(code "), std::string::npos) << err();
}

// Movies waits for a catalogue that comes a byte a second, its loader up
// (its categories shown, it waits for a category's films): a person who
// will not wait reaches the menu all the same and opens the guide. Before,
// the loader covered the whole window and took every touch until the
// answer ended ("Something covers"), then minutes later, now at the
// request's time-out.
TEST_F(MainJobTest, AMenuTapReachesTheGuideWhileMoviesWaitsForASlowCatalogue) {
  sim_.start();
  sim_.addFault("GET", "STORE_PRODUCTS_VISIBLE_URL",
                sim::Fault::drip(1, std::chrono::seconds(1)).everyTime());
  writeFile(dir_ + "/leave.script",
            "wait-for \"Welcome to Lumidor TV!\" 60\npress-alert \"OK\"\n"
            "wait-for \"Enter authorization PIN\" 60\ntype \"482915\" \"Enter authorization PIN\"\n"
            "tap \"Authorize\"\nwait-for \"avatar button\" 120\nwait-for \"menu item dashboard\" 60\n"
            "tap-if-shown \"Close all tips\" 3\n"
            "scroll-to \"menu item video\"\ntap \"menu item video\"\nwait-for \"Loading\" 60\n"
            "scroll-to \"menu item epg\"\ntap \"menu item epg\"\n"
            "wait-for \"Close all tips\" 60\ntap \"Close all tips\"\n"
            "wait-for \"epg currently playing item\" 60\nquit\n");
  start({"--middleware", sim_.baseUrl(), "--script", dir_ + "/leave.script"}, appHome_);
  ASSERT_EQ(waitForExit(300.0), 0) << out() << err();
  EXPECT_FALSE(sim_.requestsTo("STORE_PRODUCTS_VISIBLE_URL").empty()) << "Movies asked for its catalogue";
  // The guide opened while Movies still waited: before its catalogue's
  // request gave up at its time-out, not after (a tap that waited for the
  // loader to go would get there too, only later).
  const std::string log = readFile(appHome_ + "/Documents/LumidorTV.log");
  const auto guide = log.find("Message: KLEpgViewController");
  const auto gaveUp = log.find("The request timed out.");
  ASSERT_NE(guide, std::string::npos) << log;
  EXPECT_TRUE(gaveUp == std::string::npos || guide < gaveUp) << "the guide opened only once Movies had given up";
}

// How often `text` stands in `in`.
std::size_t occurrencesOf(const std::string& in, const std::string& text) {
  std::size_t count = 0;
  for (auto at = in.find(text); at != std::string::npos; at = in.find(text, at + 1)) ++count;
  return count;
}

// Ctrl-C while a step waits for an answer that would take minutes: nothing
// waits for it. Before, the exit waited the ten seconds it gives work still
// running, in vain, and now says so on the terminal: the terminal holding
// only the log's place shows it did not. The exit's own bound only guards
// against a hang, as a loaded machine takes its time.
TEST_F(MainJobTest, CtrlCEndsTheAppAtOnceWhileAStepWaitsForTheMiddleware) {
  sim_.start();
  sim_.addFault("GET", "EPG_LIST_URL", sim::Fault::delayed(std::chrono::minutes(5)).everyTime());
  writeFile(dir_ + "/walk.script", "sign-in 482915\nchannels\nquit\n");
  start({"--middleware", sim_.baseUrl(), "--script", dir_ + "/walk.script"}, appHome_);
  ASSERT_TRUE(platform::dispatch::runMainUntil([this] { return !sim_.requestsTo("EPG_LIST_URL").empty(); }, 90.0))
      << out() << err();
  kill(pid_, SIGINT);
  ASSERT_EQ(waitForExit(60.0), 0) << out() << err();
  EXPECT_EQ(err(), "log: " + appHome_ + "/Documents/LumidorTV.log\n") << "a stop asked for is no failure to tell";
  EXPECT_EQ(out().find("Channels ("), std::string::npos) << out();
}

// While listening, the user hears once that the message stream was lost
// and once that it is back, however many tries it took.
TEST_F(MainJobTest, ALostMessageStreamIsToldOnceAndItsReturnOnce) {
  sim_.catalogue().setConfigurationValue("msgpush.client.MESSAGING_RESTART_MAX_DELAY", "0");
  sim_.start();
  writeFile(dir_ + "/listen.script", "sign-in 482915\nlisten\n");
  start({"--middleware", sim_.baseUrl(), "--script", dir_ + "/listen.script"}, appHome_);
  ASSERT_TRUE(waitForPushStream()) << err();
  // Listening for sure: a message sent now is shown.
  bool listening = false;
  for (int attempt = 0; attempt < 180 && !listening; ++attempt) {
    sim_.push().send(nlohmann::json::array({sim::PushChannel::generic("ping")}));
    listening = waitForOutput("Push: ", 1.0);
  }
  ASSERT_TRUE(listening) << out() << err();
  // The stream drops; the first two tries to get it back fail.
  sim_.addFault("GET", "MESSAGING_OPTIONS_URL", sim::Fault::withStatus(503));
  sim_.addFault("GET", "MESSAGING_OPTIONS_URL", sim::Fault::withStatus(503));
  sim_.push().dropStreams();
  ASSERT_TRUE(waitForOutput("The middleware's message stream is back.", 240.0)) << out() << err();
  ASSERT_TRUE(waitForPushStream());
  EXPECT_GE(sim_.requestsTo("MESSAGING_OPTIONS_URL").size(), 3u) << "tries that failed came between";
  const std::string shown = out();
  EXPECT_EQ(occurrencesOf(shown, "The middleware's message stream was lost; reconnecting.\n"), 1u) << shown;
  EXPECT_EQ(occurrencesOf(shown, "The middleware's message stream is back.\n"), 1u) << shown;
  EXPECT_LT(shown.find("was lost"), shown.find("is back")) << shown;
  // Ctrl-C while listening ends it at once too: nothing is left to wait for.
  kill(pid_, SIGINT);
  ASSERT_EQ(waitForExit(60.0), 0) << err();
  EXPECT_EQ(err().find("left behind"), std::string::npos) << err();
}

TEST_F(MainJobTest, ABadScriptIsNamedByLineAndNothingRuns) {
  writeFile(dir_ + "/walk.script", "# a walk\nwait 0.5\nsign_in 482915\nprofile\nwait soon\nquit\n");
  start({"--script", dir_ + "/walk.script"}, appHome_);
  ASSERT_EQ(waitForExit(), 2);
  EXPECT_EQ(err(),
            "walk.script:3: unknown action 'sign_in'\n"
            "walk.script:5: 'wait' needs a number of seconds, not 'soon' (wait SECONDS)\n");
  EXPECT_EQ(out(), "");
  EXPECT_FALSE(fs::exists(appHome_)) << "nothing ran, not even the home was made";
}

TEST_F(MainJobTest, AnEmptyScriptIsABadScript) {
  // Nothing to play would never end: said, and nothing runs (status 2).
  for (const std::string text : {"", "# nothing yet\n\n   # still nothing\n"}) {
    writeFile(dir_ + "/empty.script", text);
    exitStatus_.reset();
    start({"--script", dir_ + "/empty.script"}, appHome_);
    ASSERT_EQ(waitForExit(), 2) << err();
    EXPECT_EQ(err(), "empty.script: no action to play (the script is empty or only comments)\n");
    EXPECT_EQ(out(), "");
  }
  // Standard input with nothing on it is the same.
  exitStatus_.reset();
  start({"--script", "-"}, appHome_);
  ASSERT_EQ(waitForExit(), 2) << err();
  EXPECT_EQ(err(), "stdin: no action to play (the script is empty or only comments)\n");
  EXPECT_FALSE(fs::exists(appHome_)) << "nothing ran, not even the home was made";
}

// A reminder time the middleware applied, whose answer stalls: the app is
// killed while it waits, and started again shows what the middleware holds,
// not the older copy it kept. The change left as the page was left, not at
// the end of the session.
TEST_F(MainJobTest, ASettingTheMiddlewareAppliedShowsAtTheNextStartThoughItsAnswerWasLost) {
  sim_.start();
  sim_.addFault("PUT", "PROFILES_URL/{profileId}",
                sim::Fault::delayed(std::chrono::seconds(120)).afterCarryingOut().everyTime());
  const std::string settings =
      "scroll-to \"menu item settings\"\ntap \"menu item settings\"\nwait-for \"Name field\" 30\n"
      "tap \"Preferences\"\nwait-for \"Reminder time\" 30\n";
  writeFile(dir_ + "/change.script",
            "wait-for \"Welcome to Lumidor TV!\" 60\npress-alert \"OK\"\n"
            "wait-for \"Enter authorization PIN\" 60\ntype \"482915\" \"Enter authorization PIN\"\n"
            "tap \"Authorize\"\nwait-for \"avatar button\" 120\nwait-for \"menu item dashboard\" 60\n"
            "tap-if-shown \"Close all tips\" 3\n" + settings +
            "tap \"Reminder time\"\nwait-for \"settings popup backdrop\" 30\npick \"1 min\"\ntap \"settings popup backdrop\"\n"
            "tap \"About me\"\nsay \"Left Preferences\"\nwait 600\n");
  start({"--middleware", sim_.baseUrl(), "--script", dir_ + "/change.script"}, appHome_);
  ASSERT_TRUE(waitForOutput("Left Preferences", 300.0)) << out() << err();
  auto sentTheChange = [this] {
    for (const auto& r : sim_.requestsTo("PROFILES_URL/{profileId}")) {
      if (r.method == "PUT" && r.query.find("auto_reminder_time=1&") != std::string::npos) return true;
    }
    return false;
  };
  // The session goes on for ten minutes (the script's wait): a change sent
  // only at its end never arrives here, so a generous bound tells them apart.
  ASSERT_TRUE(platform::dispatch::runMainUntil(sentTheChange, 120.0)) << "the change did not leave with its page";
  // The middleware records the request as it comes and applies it a moment later.
  ASSERT_TRUE(platform::dispatch::runMainUntil(
      [this] { return (*sim_.catalogue().profile(1001))["autoReminderTime"].get<long long>() == 1; }, 60.0))
      << "the middleware did not apply the change";
  kill(pid_, SIGKILL);
  ASSERT_EQ(waitForExit(60.0), 128 + SIGKILL);

  exitStatus_.reset();
  writeFile(dir_ + "/again.script",
            "wait-for \"Marko Enter PIN\" 60\ntype \"1234\" \"Marko Enter PIN\"\nreturn\n"
            "wait-for \"avatar button\" 120\nwait-for \"menu item dashboard\" 60\n"
            "tap-if-shown \"Close all tips\" 3\n" + settings + "wait-for \"1 min\" 30\n"
            "say \"Started again: reminders {1 min} ahead\"\nquit\n");
  start({"--middleware", sim_.baseUrl(), "--script", dir_ + "/again.script"}, appHome_);
  ASSERT_EQ(waitForExit(300.0), 0) << out() << err() << whatWentWrong();
  EXPECT_NE(out().find("Started again: reminders 1 min ahead"), std::string::npos) << out();
}

TEST_F(MainJobTest, AHomeThatCannotBeWrittenIsSaid) {
  // A file where a folder must be: no one can write there, not even root.
  writeFile(dir_ + "/taken", "");
  writeFile(dir_ + "/quit.script", "quit\n");
  const std::string home = dir_ + "/taken/home";
  start({"--script", dir_ + "/quit.script"}, home);
  const auto status = waitForExit();
  ASSERT_TRUE(status);
  EXPECT_NE(*status, 0);
  EXPECT_EQ(err().rfind("LumidorTV: cannot write to " + home + ": ", 0), 0u) << err();
  EXPECT_EQ(err().find("User authentication failed!"), std::string::npos) << err();

  // Root writes into a read-only folder: the check only stops others.
  if (geteuid() != 0) {
    const std::string readOnly = dir_ + "/read-only";
    fs::create_directories(readOnly + "/Documents");
    chmod((readOnly + "/Documents").c_str(), 0500);
    exitStatus_.reset();
    start({"--script", dir_ + "/quit.script"}, readOnly);
    ASSERT_EQ(waitForExit(), 1);
    EXPECT_EQ(err().rfind("LumidorTV: cannot write to " + readOnly + "/Documents: ", 0), 0u) << err();
    chmod((readOnly + "/Documents").c_str(), 0700);
  }
}

}  // namespace
}  // namespace lumidor::testing
