#pragma once
// A virtual X display of the bench's own, for the benches that open the
// desktop window.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace lumidor::bench {

// Starts Xvfb on a free display; its name (":N"), or empty. `xvfb` gets its
// process id, or -1.
inline std::string startXvfb(pid_t* xvfb) {
  *xvfb = -1;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
  std::vector<std::string> words{"Xvfb", "-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"};
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  if (posix_spawnp(xvfb, argv[0], &actions, nullptr, argv.data(), environ) != 0) *xvfb = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  std::string number;
  char buffer[16];
  for (ssize_t got; number.find('\n') == std::string::npos && (got = read(ends[0], buffer, sizeof buffer)) > 0;) {
    number.append(buffer, static_cast<std::size_t>(got));
  }
  close(ends[0]);
  if (*xvfb < 0 || number.find('\n') == std::string::npos) return {};
  return ":" + number.substr(0, number.find('\n'));
}

}  // namespace lumidor::bench
