// The crew of worker processes, and the human model's search on it: the
// same answers whatever the number of workers.
#include "tools/playtest/crew.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "shell/game.h"
#include "tools/playtest/human.h"
#include "tools/playtest/search.h"

namespace {

// Each worker says who it is, what it was asked and the process it runs in.
Message Echo(int worker, int workers, Message& request) {
  Message answer;
  answer.Put(worker), answer.Put(workers);
  answer.PutText(request.GetText());
  answer.Put(static_cast<int>(getpid()));
  if (worker == 1 && !request.AtEnd() && request.Get<int>() == 13) _exit(3);
  return answer;
}

TEST(Crew, AnswersComeInTheWorkersOrderFromProcessesOfTheirOwn) {
  for (int jobs : {1, 3}) {
    ASSERT_TRUE(StartCrew(jobs, Echo));
    ASSERT_EQ(CrewSize(), jobs);
    for (int round = 0; round < 3; round++) {
      std::vector<Message> requests(jobs);
      for (int w = 0; w < jobs; w++)
        requests[w].PutText(std::string(100000 * w, 'x') + std::to_string(round));
      std::vector<Message> answers = AskCrew(requests);
      ASSERT_EQ(static_cast<int>(answers.size()), jobs);
      for (int w = 0; w < jobs; w++) {
        EXPECT_EQ(answers[w].Get<int>(), w);
        EXPECT_EQ(answers[w].Get<int>(), jobs);
        EXPECT_EQ(answers[w].GetText(), std::string(100000 * w, 'x') + std::to_string(round));
        const int pid = answers[w].Get<int>();
        EXPECT_EQ(pid == getpid(), jobs == 1) << "worker " << w;
      }
    }
    EXPECT_EQ(CrewPeakKilobytes() > 0, jobs > 1);
    StopCrew();
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a worker was left behind";
  }
}

// Worker 1 ends without an answer.
void AskWithAWorkerThatDies() {
  StartCrew(2, Echo);
  std::vector<Message> requests(2);
  for (Message& m : requests) {
    m.PutText("");
    m.Put(13);
  }
  AskCrew(requests);
}

TEST(Crew, AWorkerThatDiesEndsTheToolWithAMessage) {
  EXPECT_EXIT(AskWithAWorkerThatDies(), ::testing::ExitedWithCode(70), "ended before it answered");
}

// The search on one worker and on three (copy c played by worker c % 3, the
// plan's own game by all): the same plan, the same figures. The play
// states are checked all the while: no table fixed in play may change under
// a restore.
TEST(Crew, TheHumanModelFindsTheSamePlanOnAnyNumberOfWorkers) {
  SetPlaytestDataRoot(SPELLRUN_TEST_DATA);
  SetSnapshotChecks(true);
  HumanSearchOptions options;
  options.copies = 5;
  options.beamWidth = 3;
  options.quiet = true;
  HumanSearchResult found[2];
  JitterStats judged[2];
  for (int i = 0; i < 2; i++) {
    SetPlaytestJobs(i == 0 ? 1 : 3);
    found[i] = SearchHumanStage(1, options);
    Replay plan;
    plan.stage = 1;
    plan.keys = found[i].plan.keys;
    judged[i] = JitterReplays(plan, 7, JitterSeed, 30);
  }
  SetPlaytestJobs(0);
  SetSnapshotChecks(false);
  ASSERT_TRUE(found[0].plan.result.finished);
  EXPECT_EQ(found[0].plan.keys, found[1].plan.keys);
  EXPECT_EQ(found[0].plan.result.health, found[1].plan.result.health);
  EXPECT_EQ(found[0].copiesFinished, found[1].copiesFinished);
  EXPECT_EQ(found[0].plan.simulatedFrames, found[1].plan.simulatedFrames);
  EXPECT_EQ(judged[0].finished, judged[1].finished);
  EXPECT_EQ(judged[0].medianHealth, judged[1].medianHealth);
  EXPECT_EQ(judged[0].lowestHealth, judged[1].lowestHealth);
  ASSERT_EQ(judged[0].losses.size(), judged[1].losses.size());
  for (size_t i = 0; i < judged[0].losses.size(); i++) {
    EXPECT_EQ(judged[0].losses[i].run, judged[1].losses[i].run);
    EXPECT_EQ(judged[0].losses[i].x, judged[1].losses[i].x);
  }
}

}  // namespace
