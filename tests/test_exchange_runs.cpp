// The exchange's answers as docs/API.md gives them, a run sent under a name
// of the player's own, a stage of the exchange played after time on the
// title and recorded as the run the exchange plays again (its pace changed
// mid-stage too), and the stages kept here listed offline.
#include <sys/stat.h>

#include <string>

#include "exchange_test.h"

namespace {

using namespace exchange_test;

std::string Escaped(const std::string& text) {
  static char out[1 << 20];
  int32_t used = 0;
  EXPECT_TRUE(JsonEscape(text.data(), static_cast<int32_t>(text.size()), out, sizeof out, &used));
  return std::string(out, used);
}

// Stages as GET /api/stages gives them: every member of the API, a shipped
// stage with its maker null, a title longer than the game keeps (cut at a
// whole character), control characters in a description.
TEST(ExchangeAnswersTest, StagesBoardsRunsAndVerdictsAreReadAsTheApiGivesThem) {
  const std::string id(64, 'a'), shipped(64, 'b');
  std::string longTitle;
  for (int i = 0; i < 120; i++) longTitle += "ス";  // 3 bytes each, past MaxTitleBytes
  const std::string list =
      R"({"stages":[{"id":")" + id +
      R"(","title":"Cliffs","description":"Jump.\nThen run.",)"
      R"("licence":"CC BY-SA 4.0","maker":"Ana","state":"listed","difficulty":96,)"
      R"("playings":{"finished":48,"of":50,"median_health":44},"bot_frames":986,)"
      R"("cleared_by_maker":true,"hidden":false,"plays":12,"rating":{"average":4.5,"count":2},)"
      R"("best":{"passes":988,"time":"0:16.46"},"created":1797703146340,)"
      R"("files":{"stage":"/x","enemypos":"/y"}},)"
      R"({"id":")" +
      shipped + R"(","title":")" + longTitle +
      R"(","maker":null,"shipped":3,)"
      R"("state":"listed","plays":0,"rating":{"average":0,"count":0}}]})";
  ListedStage stages[4];
  ASSERT_EQ(ReadStageList(list.data(), static_cast<int32_t>(list.size()), stages, 4), 2);
  EXPECT_STREQ(stages[0].title, "Cliffs");
  EXPECT_STREQ(stages[0].maker, "Ana");
  EXPECT_STREQ(stages[0].description, "Jump. Then run.") << "shown on one line";
  EXPECT_EQ(stages[0].difficulty, 96);
  EXPECT_EQ(stages[0].plays, 12);
  EXPECT_EQ(stages[0].bestPasses, 988);
  EXPECT_DOUBLE_EQ(stages[0].rating, 4.5);
  EXPECT_EQ(stages[0].clearedByMaker, 1);
  EXPECT_EQ(stages[1].shipped, 3);
  EXPECT_STREQ(stages[1].maker, "");
  EXPECT_EQ(stages[1].difficulty, -1) << "not measured";
  EXPECT_EQ(stages[1].bestPasses, -1) << "nobody has a time";
  EXPECT_EQ(stages[1].rating, -1) << "nobody rated it";
  const std::string title = stages[1].title;
  EXPECT_LT(title.size(), sizeof stages[1].title);
  EXPECT_EQ(title.substr(title.size() - 3), "…") << "cut, and said to be";
  EXPECT_EQ((title.size() - 3) % 3, 0u) << "at a whole character";

  const std::string board = R"({"stage":")" + id +
                            R"(","board":"main","runs":[)"
                            R"({"rank":1,"id":")" +
                            std::string(64, 'c') +
                            R"(","player":"Bo","passes":900,)"
                            R"("time":"0:15.00","health":50,"speed":100,"replay":"/r"},)"
                            R"({"rank":2,"id":")" +
                            std::string(64, 'd') +
                            R"(","player":"Ana","passes":988,)"
                            R"("time":"0:16.46","health":44,"speed":100,"replay":"/r"}]})";
  BoardEntry entries[4];
  ASSERT_EQ(ReadLeaderboard(board.data(), static_cast<int32_t>(board.size()), "Ana", entries, 4),
            2);
  EXPECT_EQ(entries[1].rank, 2);
  EXPECT_EQ(entries[1].mine, 1);
  EXPECT_EQ(entries[0].mine, 0);
  EXPECT_EQ(entries[0].health, 50);
  const std::string badRun = R"({"runs":[{"rank":1,"id":"../x","player":"Bo","passes":1}]})";
  EXPECT_EQ(ReadLeaderboard(badRun.data(), static_cast<int32_t>(badRun.size()), "", entries, 4), -1)
      << "a run's id goes into an address: only an id is taken";

  struct {
    std::string answer;
    int32_t state;
    int64_t passes;
    const char* reason;
  } runs[] = {
      {R"({"id":"x","state":"pending","created":1})", RunPending, -1, ""},
      {R"({"state":"verified","passes":988,"time":"0:16.46","health":50,"speed":100,)"
       R"("assisted":false})",
       RunVerified, 988, ""},
      {R"({"state":"refused","reason":"the wizard is defeated after 12 passes"})", RunRefused, -1,
       "the wizard is defeated after 12 passes"},
      {R"({"state":"lost"})", RunUnknown, -1, ""},
  };
  for (const auto& c : runs) {
    RunState run;
    EXPECT_EQ(ReadRunState(c.answer.data(), static_cast<int32_t>(c.answer.size()), &run),
              c.state != RunUnknown)
        << c.answer;
    EXPECT_EQ(run.state, c.state) << c.answer;
    EXPECT_EQ(run.passes, c.passes) << c.answer;
    EXPECT_STREQ(run.reason, c.reason) << c.answer;
  }

  const std::string refused = R"({"id":")" + id +
                              R"(","state":"refused","reason":"stage.txt:3: a comma at the end",)"
                              R"("finding":{"file":"enemypos.txt","line":3,"row":1,"column":128}})";
  StageVerdict verdict;
  ASSERT_TRUE(ReadStageVerdict(refused.data(), static_cast<int32_t>(refused.size()), &verdict));
  EXPECT_EQ(verdict.state, VerdictRefused);
  EXPECT_EQ(verdict.findingFile, FindingPlacement);
  EXPECT_EQ(verdict.findingRow, 1);
  EXPECT_EQ(verdict.findingColumn, 128);
  const std::string outside = R"({"state":"refused","finding":{"row":25,"column":-1}})";
  ASSERT_TRUE(ReadStageVerdict(outside.data(), static_cast<int32_t>(outside.size()), &verdict));
  EXPECT_EQ(verdict.findingRow, -1) << "a cell outside the stage names none";
  EXPECT_EQ(verdict.findingColumn, -1);
}

class ExchangeRunTest : public ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    tiles = ReadWhole(Fixture("flat_stage.txt"));
    placement = ReadWhole(Fixture("empty_enemypos.txt"));
    id = IdOf(tiles, placement);
    Answer("GET", "/api/stages?sort=newest&limit=64", 200,
           "{\"stages\":[" + StageEntry(id, "Flat", 0) + "]}");
    Answer("GET", "/api/stages/" + id + "/leaderboard?limit=100", 200, "{\"runs\":[]}");
    Answer("GET", "/api/stages/" + id + "/stage.txt", 200, tiles);
    Answer("GET", "/api/stages/" + id + "/enemypos.txt", 200, placement);
  }
  void TearDown() override {
    HeadlessReleaseAll();
    SetPace(FullPace);
    ExchangeTest::TearDown();
  }
  // Some time on the title first, then the stage from the list, walked to
  // its end (the pace at `slowAt` passes into it, if any, 50 %).
  void PlayTheStage(int titlePasses, int slowAt = -1) {
    Passes(titlePasses);
    OpenExchange();
    Passes(3);
    ASSERT_EQ(exchange.view, ViewList);
    ExchangeOpenStage(0);
    Passes(3);
    ExchangePlay(-1);
    Passes(4);
    ASSERT_EQ(exchange.view, ViewPlaying);
    HeadlessSetKey(KeyRight, 1);
    for (int pass = 0; pass < 3000 && exchange.view == ViewPlaying; pass++) {
      if (pass == slowAt) SetPace(50);
      Passes(1);
    }
    HeadlessSetKey(KeyRight, 0);
    ASSERT_EQ(exchange.view, ViewPage);
    ASSERT_EQ(exchange.finishedRun, 1);
  }
  std::string tiles, placement, id;
};

// The run the game sends is the stage replay the exchange plays again: from
// the state of start-up, whatever the title did before, at any pace.
TEST_F(ExchangeRunTest, AStagePlayedAfterTheTitleIsTheRunTheExchangePlaysAgain) {
  for (const int slowAt : {-1, 300}) {
    SCOPED_TRACE(slowAt < 0 ? "at full pace" : "slowed mid-stage");
    TearDown();
    SetUp();
    PlayTheStage(137, slowAt);
    const std::string run = folder + "/data/run.txt";
    const std::string text = ReadWhole(run);
    EXPECT_NE(text.find("stage-id " + id + "\n"), std::string::npos);
    EXPECT_NE(text.find("rules 1\n"), std::string::npos);
    EXPECT_EQ(text.find("speed 50\n") != std::string::npos, slowAt >= 0)
        << "a pace changed mid-stage is a speed line among the passes";
    const int64_t counted = exchange.runPasses;
    int64_t passes = -1;
    EXPECT_TRUE(VerifiesAsTheExchangeDoes(run, tiles, placement, &passes));
    EXPECT_EQ(passes, counted) << "the passes the game counted are the exchange's";
    if (slowAt >= 0) {
      ReplayHeader header;
      char error[160];
      ASSERT_TRUE(ReadReplayFile(run.c_str(), &header, nullptr, nullptr, error, sizeof error));
      EXPECT_EQ(header.slowestSpeed, 50) << "an assisted run";
    }
  }
}

// The first run asks for a name; a name taken is asked again; the key comes
// once and is kept (0600) for this exchange alone; the run goes with it,
// waits for its verdict and comes back with its rank.
TEST_F(ExchangeRunTest, ARunIsSentUnderANameOfThePlayersOwnAndItsRankComesBack) {
  PlayTheStage(10);
  ExchangeSubmit();
  Passes(1);
  ASSERT_EQ(exchange.view, ViewName);
  EXPECT_TRUE(HeadlessTyping()) << "the keyboard types into the name";
  Answer("POST", "/api/players", 409, R"({"error":"taken","reason":"another player"})");
  HeadlessType("Ana");
  Passes(1);
  HeadlessSetKey(KeyEnter, 1);
  Passes(1);
  HeadlessSetKey(KeyEnter, 0);
  Passes(3);
  ASSERT_EQ(exchange.view, ViewName) << exchange.message;
  EXPECT_NE(std::string(exchange.message).find("Ana"), std::string::npos);

  const std::string key(64, 'e'), runId(64, 'f');
  Answer("POST", "/api/players", 201, "{\"key\":\"" + key + "\",\"name\":\"Ana2\"}");
  Answer("POST", "/api/runs", 202, "{\"id\":\"" + runId + "\",\"state\":\"pending\"}");
  Answer("GET", "/api/runs/" + runId, 200, "{\"id\":\"" + runId + "\",\"state\":\"pending\"}");
  HeadlessType("2");
  Passes(1);
  HeadlessSetKey(KeyEnter, 1);
  Passes(1);
  HeadlessSetKey(KeyEnter, 0);
  Passes(8);
  EXPECT_EQ(exchange.view, ViewBusy) << exchange.message;
  struct stat info;
  char hex[Sha256HexLength + 1];
  Sha256OfBytes(Server, static_cast<int64_t>(strlen(Server)), hex);
  const std::string keys = folder + "/keys";
  const std::string keyFile = keys + "/key-" + std::string(hex, 16);  // named by the exchange
  ASSERT_EQ(stat(keyFile.c_str(), &info), 0) << keys;
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "the key is the player's alone";
  EXPECT_EQ(ReadWhole(keyFile), key + "\nAna2\n");
  // What went: the run's replay, whole, with the stage's id, under the key.
  int size = 0;
  bool sent = false;
  for (int i = 0; i < HeadlessNetRequestCount(); i++) {
    if (std::string(HeadlessNetRequestUrl(i)) != std::string(Server) + "/api/runs") continue;
    const std::string body = HeadlessNetRequestBody(i, &size);
    EXPECT_EQ(body.substr(0, size), "{\"stage\":\"" + id + "\",\"replay\":\"" +
                                        Escaped(ReadWhole(folder + "/data/run.txt")) + "\"}");
    EXPECT_STREQ(HeadlessNetRequestKey(i), key.c_str());
    sent = true;
  }
  EXPECT_TRUE(sent);
  // Verified: the board comes back, and the run's rank with it.
  Answer("GET", "/api/runs/" + runId, 200,
         "{\"state\":\"verified\",\"passes\":" + std::to_string(exchange.runPasses) + "}");
  Answer("GET", "/api/stages/" + id + "/leaderboard?limit=100", 200,
         R"({"runs":[{"rank":1,"id":")" + std::string(64, '1') +
             R"(","player":"Bo","passes":10,"health":50},{"rank":2,"id":")" + runId +
             R"(","player":"Ana2","passes":)" + std::to_string(exchange.runPasses) +
             R"(,"health":50}]})");
  Passes(70);
  EXPECT_EQ(exchange.view, ViewPage);
  EXPECT_EQ(exchange.runRank, 2) << exchange.message;
  EXPECT_EQ(exchange.boardCount, 2);
  EXPECT_EQ(exchange.board[1].mine, 1);
  EXPECT_EQ(exchange.finishedRun, 0) << "sent once";
  // Another exchange knows another key: none yet.
  SetExchangeAddress("http://127.0.0.1:10");
  EXPECT_STREQ(exchange.key, "");
  SetExchangeAddress(Server);
  EXPECT_STREQ(exchange.key, key.c_str());
}

// A stage downloaded once is kept by its id with its title and maker, and
// with the exchange unreachable the overlay lists it and plays it.
TEST_F(ExchangeRunTest, AStageKeptFromBeforeIsListedAndPlaysOffline) {
  PlayTheStage(5);
  CloseExchange();
  HeadlessReset();
  SetDataRoot(SPELLRUN_BUILD_DATA);
  OpenExchange();
  Passes(3);
  ASSERT_EQ(exchange.view, ViewOffline);
  ASSERT_EQ(exchange.listKept, 1);
  ASSERT_EQ(exchange.stageCount, 1);
  EXPECT_STREQ(exchange.stages[0].id, id.c_str());
  EXPECT_STREQ(exchange.stages[0].title, "Flat");
  EXPECT_STREQ(exchange.stages[0].maker, "mai");
  HeadlessClearCalls();
  Passes(1);
  EXPECT_TRUE(Drawn("Flat"));
  ExchangeOpenStage(0);
  ExchangePlay(-1);
  Passes(3);
  EXPECT_EQ(exchange.view, ViewPlaying) << exchange.message;
  EXPECT_EQ(HeadlessNetRequestCount(), 1) << "only the list was asked for";
}

// A game's own stage begun from the title, after time there, with an
// exchange set: begun as the exchange begins a run, recorded, and the run
// the exchange plays again to the same passes and digest; its stage's page
// offers it. The game's data here has a flat stage 1, so walking right
// finishes it.
TEST_F(ExchangeRunTest, AGamesOwnStageFinishedFromTheTitleIsARunToSend) {
  const std::string data = folder + "/game";
  const std::string built = SPELLRUN_BUILD_DATA;
  const std::string link = "mkdir -p '" + data + "' && ln -s '" + built + "'/* '" + data +
                           "'/ && rm '" + data + "/mapdata' && mkdir '" + data +
                           "/mapdata' && ln -s '" + built + "'/mapdata/* '" + data +
                           "/mapdata/' && rm '" + data + "/mapdata/stage1.txt' '" + data +
                           "/mapdata/enemypos1.txt' && cp '" + Fixture("flat_stage.txt") + "' '" +
                           data + "/mapdata/stage1.txt' && cp '" + Fixture("empty_enemypos.txt") +
                           "' '" + data + "/mapdata/enemypos1.txt'";
  ASSERT_EQ(system(link.c_str()), 0);
  SetDataRoot(data.c_str());
  Passes(97);  // time on the title: frames, clouds and the clock move on
  HeadlessSetKey(DefaultKey(BindJump), 1);
  Passes(6);
  HeadlessSetKey(DefaultKey(BindJump), 0);
  ASSERT_EQ(exchange.titleRunStage, 1) << "stage 1 is recorded from its start";
  HeadlessSetKey(KeyRight, 1);
  for (int pass = 0; pass < 3000 && stageNumber == 1; pass++) Passes(1);
  HeadlessSetKey(KeyRight, 0);
  Passes(2);
  ASSERT_EQ(stageNumber, 2);
  ASSERT_GT(exchange.titleRunPasses[1], 0) << "its run is kept";
  EXPECT_EQ(exchange.titleRunStage, 2) << "and the next stage recorded in turn";
  HeadlessClearCalls();
  Passes(1);
  EXPECT_TRUE(Drawn("Tab")) << "the notice names the key that opens the exchange";
  const std::string run = folder + "/data/run-stage1.txt";
  EXPECT_EQ(ReadWhole(run).find("stage-id"), std::string::npos)
      << "a game's own stage is its number";
  const int64_t counted = exchange.titleRunPasses[1];
  int64_t passes = -1;
  AbandonStageRecording();
  exchange.titleRunStage = 0;
  EXPECT_TRUE(VerifiesAsTheExchangeDoes(run, "", "", &passes, data.c_str()));
  EXPECT_EQ(passes, counted);

  // The stage's page offers the run.
  HeadlessReset();
  SetDataRoot(data.c_str());
  scene = SceneTitle;
  const std::string shipped(64, 'e');
  Answer("GET", "/api/stages?sort=newest&limit=64", 200,
         "{\"stages\":[" + StageEntry(shipped, "Stage 1", 1) + "]}");
  Answer("GET", "/api/stages/" + shipped + "/leaderboard?limit=100", 200, "{\"runs\":[]}");
  OpenExchange();
  Passes(3);
  ASSERT_EQ(exchange.view, ViewList);
  ExchangeOpenStage(0);
  Passes(3);
  EXPECT_EQ(exchange.finishedRun, 1);
  EXPECT_EQ(exchange.runPasses, counted);
  EXPECT_STREQ(exchange.runPath, run.c_str());
}

}  // namespace
