// Helper programs (the editor's fairness check): one that is ended, cancelled
// while it runs or finished, leaves no zombie behind, even when the game asks
// nothing more of its helpers.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "game_test.h"

namespace {

// Our children that have died and not been reaped.
int Zombies() {
  int count = 0;
  DIR* proc = opendir("/proc");
  if (!proc) return -1;
  while (dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    int parent = 0;
    rest >> state >> parent;
    count += parent == getpid() && state == 'Z';
  }
  closedir(proc);
  return count;
}

// Within a few seconds, with no other helper call in between.
bool NoZombieSoon() {
  for (int i = 0; i < 300 && Zombies() != 0; i++) usleep(10000);
  return Zombies() == 0;
}

class HelperProgramTest : public GameTest {};

TEST_F(HelperProgramTest, AnEndedHelperIsReapedWithoutAnotherCall) {
  ASSERT_EQ(Zombies(), 0);
  const char* const sleeper[] = {"sh", "-c", "exec sleep 60", nullptr};
  const char* const quick[] = {"sh", "-c", "echo done", nullptr};
  const char* const slow[] = {"sh", "-c", "exec >&-; sleep 1", nullptr};
  const struct {
    const char* const* args;
    bool waitForEnd;  // read until its output closes, as a finished check is
  } cases[] = {{sleeper, false}, {quick, true}, {slow, true}};
  for (const auto& c : cases) {
    const int helper = StartHelper("/bin/sh", c.args, nullptr, 0);
    ASSERT_NE(helper, -1) << c.args[2];
    char buffer[64];
    for (int i = 0; c.waitForEnd && i < 500 && ReadHelper(helper, buffer, sizeof buffer) >= 0; i++)
      usleep(10000);
    EndHelper(helper);
    EXPECT_TRUE(NoZombieSoon()) << c.args[2];
  }
}

}  // namespace
