// The exchange's client: one job at a time, each a chain of requests,
// polled once a pass and never waited for; a stage played from it, begun as
// a stage replay begins and recorded so it can be submitted; and the
// player's files of it (the key, downloaded stages, finished runs), all in
// the player's own folder, written beside and renamed.
#include <cstdio>
#include <cstring>

#include "core/language.h"
#include "exchange/exchange.h"
#include "input/input.h"
#include "shell/game.h"
#include "shell/options.h"
#include "world/world.h"

ExchangeClient exchange;
ExchangeBuffers exchangeBuffers;

namespace {

constexpr int RequestTimeoutMs = 15000;
constexpr int RunPollPasses = 60;  // a look at a pending run's state each second

ExchangeBuffers& b = exchangeBuffers;

// What a key or a run's id may hold: they go into headers and addresses.
const char* const IdCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";

const char* const SortNames[SortCount] = {"newest", "difficulty", "plays", "rating"};

void Say(const char* format, const char* value = "", int number = 0) {
  snprintf(exchange.message, sizeof exchange.message, Translated(format), value, number);
}

bool PathIn(const char* name, char* out, int size) {
  return exchange.folder[0] && snprintf(out, size, "%s/%s", exchange.folder, name) < size;
}

// Why the exchange cannot be used, in words a player can act on.
void SayFailure(int status) {
  if (status == NetUnreachable || status == NetRefused) {
    Say(Translatable(
            "オフライン: %s "
            "から返事がありません。サーバーが動いているか、設定のアドレスを確かめてください"),
        exchange.address);
  } else if (status == NetTimedOut) {
    Say(Translatable("オフライン: %s の返事が時間内に来ませんでした。あとでもう一度どうぞ"),
        exchange.address);
  } else if (status == NetTooLarge) {
    Say(Translatable("%s の返事が大きすぎて読めません"), exchange.address);
  } else {
    Say(Translatable("サーバーの返事が読めません (%s, 状態 %d)"), exchange.address, status);
  }
}

bool Ask(ExchangeJob job, const char* method, const char* path, const char* body, int size) {
  char url[MaxServerAddress + 160];
  if (snprintf(url, sizeof url, "%s%s", exchange.address, path) >= static_cast<int>(sizeof url))
    return false;
  exchange.request = StartNetRequest(method, url, exchange.key[0] ? exchange.key : nullptr, body,
                                     size, RequestTimeoutMs);
  if (exchange.request < 0) {
    exchange.request = 0;
    SayFailure(NetRefused);
    return false;
  }
  exchange.job = job;
  return true;
}

void Offline(int status) {
  SayFailure(status);
  exchange.view = ViewOffline;
}

// ---- the files of the player's folder ----

bool WriteFileInFolder(const char* name, const char* bytes, int size, bool secret = false) {
  char path[PlayerPathLength], why[160];
  PlayerFileWriter& file = b.file;
  if (!MakePlayerFolder(exchange.folder) || !PathIn(name, path, sizeof path) ||
      !BeginPlayerFile(&file, path, why, sizeof why))
    return false;
  if (secret) MakePlayerFilePrivate(&file);
  if (!WritePlayerFile(&file, bytes, size)) return AbandonPlayerFile(&file, false), false;
  return CommitPlayerFile(&file);
}

// The whole of a small file of the folder, or -1.
int ReadFileInFolder(const char* name, char* out, int size) {
  char path[PlayerPathLength], why[160];
  int length = 0;
  if (!PathIn(name, path, sizeof path) ||
      ReadPlayerFile(path, out, size, &length, why, sizeof why) != PlayerFileRead)
    return -1;
  return length;
}

void LoadKey() {
  char text[MaxPlayerKey + 2];
  const int size = ReadFileInFolder("key", text, sizeof text - 1);
  exchange.key[0] = '\0';
  if (size <= 0 || size > MaxPlayerKey) return;
  text[size] = '\0';
  const size_t length = strcspn(text, "\r\n");
  if (length > MaxPlayerKey) return;
  memcpy(exchange.key, text, length);
  exchange.key[length] = '\0';
}

// ---- playing a stage of the exchange ----

void TakeStartState() {
  if (b.startTaken || GameStateSize() > MaxSavedGameState) return;
  SaveGameState(b.startState);
  b.startTaken = 1;
}

const ListedStage& Chosen() { return exchange.stages[exchange.chosen]; }

// The stage begins from the state just after start-up, as its replay will.
bool BeginPlay() {
  if (!b.startTaken)
    return Say(Translatable("この段は遊べません: ゲームの状態が大きすぎます")), false;
  LoadGameState(b.startState);
  LayOutScreenTexts();
  const ListedStage& s = Chosen();
  stageSource = s.shipped ? StageSource{} : StageSource{exchange.tiles, exchange.placement, -1, 0};
  const int32_t stage = s.shipped ? s.shipped : 1;
  char why[160];
  exchange.finishedRun = 0;
  if (!MakePlayerFolder(exchange.folder) ||
      !PathIn("run.txt", exchange.runPath, sizeof exchange.runPath) ||
      !StartStageRecording(exchange.runPath, stage, s.shipped ? "" : s.id, why, sizeof why)) {
    exchange.runPath[0] = '\0';  // it plays, but cannot be submitted
  }
  HaltMusic();
  BeginAtStage(stage);
  exchange.playedStage = stage;
  exchange.view = ViewPlaying;
  return true;
}

// A stage's files as downloaded: read as the game reads them, and played
// only when they are the stage their id names.
bool TakeStageFiles(const char* placementText, int placementSize) {
  memset(exchange.tiles, 0, sizeof exchange.tiles);
  memset(exchange.placement, 0, sizeof exchange.placement);
  ReadGridText(exchange.tileText, exchange.tileSize, exchange.tiles, StageCells);
  ReadGridText(placementText, placementSize, exchange.placement, StageCells);
  char id[StageIdLength + 1];
  StageId(exchange.tiles, exchange.placement, id);
  if (strcmp(id, Chosen().id) != 0) {
    Say(Translatable("この段のファイルは id と合いません: 遊ばずに捨てました"));
    return false;
  }
  char name[160];
  snprintf(name, sizeof name, "stage%s.txt", id);
  WriteFileInFolder(name, exchange.tileText, exchange.tileSize);
  snprintf(name, sizeof name, "enemypos%s.txt", id);
  WriteFileInFolder(name, placementText, placementSize);
  return true;
}

// A stage kept from before plays offline.
bool KeptStageFiles() {
  char name[160];
  snprintf(name, sizeof name, "stage%s.txt", Chosen().id);
  exchange.tileSize = ReadFileInFolder(name, exchange.tileText, sizeof exchange.tileText);
  if (exchange.tileSize < 0) return false;
  snprintf(name, sizeof name, "enemypos%s.txt", Chosen().id);
  const int size = ReadFileInFolder(name, b.placementText, sizeof b.placementText);
  return size >= 0 && TakeStageFiles(b.placementText, size);
}

// With the stage's files at hand: the ghost's path, then the race.
void ReadyToPlay() {
  char path[PlayerPathLength], why[160];
  if (exchange.ghostEntry >= 0) {
    if (!PathIn("ghost.txt", path, sizeof path)) return;
    stageSource =
        Chosen().shipped ? StageSource{} : StageSource{exchange.tiles, exchange.placement, -1, 0};
    const bool simulated = SimulateGhost(path, why, sizeof why);
    stageSource = StageSource{};
    if (!simulated) return Say(Translatable("ゴーストが読めません: %s"), why);
  }
  BeginPlay();
}

void GetStageFilesThenPlay() {
  if (Chosen().shipped || KeptStageFiles()) return ReadyToPlay();
  char request[160];
  snprintf(request, sizeof request, "/api/stages/%s/stage.txt", Chosen().id);
  if (Ask(JobStageFile, "GET", request, nullptr, 0)) exchange.view = ViewBusy;
}

// ---- the answers of the jobs ----

void TakeList(int status, const char* body, int size) {
  if (status != 200) return Offline(status);
  const int32_t count = ReadStageList(body, size, exchange.stages, MaxListedStages);
  if (count < 0) {
    Say(Translatable("%s の一覧が読めません"), exchange.address);
    exchange.view = ViewOffline;
    return;
  }
  exchange.stageCount = count;
  exchange.row = exchange.top = 0;
  exchange.view = ViewList;
}

void TakeBoard(int status, const char* body, int size) {
  exchange.view = ViewPage;
  exchange.boardCount = 0;
  if (status != 200) return SayFailure(status);
  const int32_t count =
      ReadLeaderboard(body, size, exchange.playerName, exchange.board, MaxBoardEntries);
  if (count < 0) return Say(Translatable("順位表が読めません"));
  exchange.boardCount = count;
}

void TakeRunState(int status, const char* body, int size) {
  exchange.view = ViewPage;
  if (status != 200 || !ReadJson(body, size, &exchangeAnswer) ||
      JsonTypeOf(exchangeAnswer, 0) != JsonObject)
    return SayFailure(status == 200 ? 0 : status);
  char state[32];
  if (!JsonText(exchangeAnswer, JsonMember(exchangeAnswer, 0, "state"), state, sizeof state))
    return Say(Translatable("記録の状態が読めません"));
  if (strcmp(state, "pending") == 0) {
    exchange.waitPasses = RunPollPasses;
    exchange.job = JobRunState;
    exchange.view = ViewBusy;
    return Say(Translatable("記録を確かめています…"));
  }
  if (strcmp(state, "verified") == 0) {
    int64_t passes = -1;
    JsonInteger(exchangeAnswer, JsonMember(exchangeAnswer, 0, "passes"), &passes);
    char time[24];
    FormatPasses(passes, time, sizeof time);
    Say(Translatable("記録が認められました: %s"), time);
    exchange.finishedRun = 0;
    char path[160];
    snprintf(path, sizeof path, "/api/stages/%s/leaderboard", Chosen().id);
    Ask(JobBoard, "GET", path, nullptr, 0);
    return;
  }
  char reason[MaxExchangeText];
  if (!JsonText(exchangeAnswer, JsonMember(exchangeAnswer, 0, "reason"), reason, sizeof reason))
    reason[0] = '\0';
  Say(Translatable("記録は認められませんでした: %s"), reason);
}

bool SubmitRun();

void TakeNewPlayer(int status, const char* body, int size) {
  exchange.view = ViewPage;
  if (status != 201 || !ReadJson(body, size, &exchangeAnswer)) return SayFailure(status);
  char key[MaxPlayerKey + 1];
  if (!JsonText(exchangeAnswer, JsonMember(exchangeAnswer, 0, "key"), key, sizeof key) || !key[0] ||
      strspn(key, IdCharacters) != strlen(key))
    return Say(Translatable("サーバーの鍵が読めません"));
  // Kept before it is used: the exchange shows it once.
  if (!WriteFileInFolder("key", key, static_cast<int>(strlen(key)), true))
    return Say(Translatable("鍵を保存できません: 記録は送りませんでした"));
  snprintf(exchange.key, sizeof exchange.key, "%s", key);
  SubmitRun();
}

void TakeSubmit(int status, const char* body, int size) {
  exchange.view = ViewPage;
  if (status != 202 && status != 200 && status != 201) {
    if (status > 0 && ReadJson(body, size, &exchangeAnswer)) {
      char reason[MaxExchangeText];
      if (JsonText(exchangeAnswer, JsonMember(exchangeAnswer, 0, "error"), reason, sizeof reason))
        return Say(Translatable("記録は受け取られませんでした: %s"), reason);
    }
    return SayFailure(status);
  }
  if (!ReadJson(body, size, &exchangeAnswer) ||
      !JsonText(exchangeAnswer, JsonMember(exchangeAnswer, 0, "id"), exchange.runId,
                sizeof exchange.runId))
    return Say(Translatable("記録の番号が読めません"));
  for (const char* p = exchange.runId; *p; p++) {
    if (!strchr(IdCharacters, *p)) return Say(Translatable("記録の番号が読めません"));
  }
  exchange.waitPasses = 0;
  exchange.job = JobRunState;
  exchange.view = ViewBusy;
  Say(Translatable("記録を確かめています…"));
}

void TakeGhostReplay(int status, const char* body, int size) {
  exchange.view = ViewPage;
  if (status != 200) return SayFailure(status);
  if (!WriteFileInFolder("ghost.txt", body, size))
    return Say(Translatable("ゴーストを保存できません"));
  GetStageFilesThenPlay();
}

void TakeAnswer(ExchangeJob job, int status, const char* body, int size) {
  switch (job) {
    case JobList: return TakeList(status, body, size);
    case JobBoard: return TakeBoard(status, body, size);
    case JobStageFile:
      exchange.view = ViewPage;
      if (status != 200) return SayFailure(status);
      if (size > MaxStageFileBytes) return Say(Translatable("この段のファイルは大きすぎます"));
      memcpy(exchange.tileText, body, size);
      exchange.tileSize = size;
      {
        char path[160];
        snprintf(path, sizeof path, "/api/stages/%s/enemypos.txt", Chosen().id);
        if (Ask(JobPlacementFile, "GET", path, nullptr, 0)) exchange.view = ViewBusy;
      }
      return;
    case JobPlacementFile:
      exchange.view = ViewPage;
      if (status != 200) return SayFailure(status);
      if (size > MaxStageFileBytes) return Say(Translatable("この段のファイルは大きすぎます"));
      if (TakeStageFiles(body, size)) ReadyToPlay();
      return;
    case JobGhostReplay: return TakeGhostReplay(status, body, size);
    case JobNewPlayer: return TakeNewPlayer(status, body, size);
    case JobSubmit: return TakeSubmit(status, body, size);
    case JobRunState: return TakeRunState(status, body, size);
    case JobNone: return;
  }
}

bool SubmitRun() {
  if (!exchange.finishedRun) return false;
  if (!exchange.key[0]) {
    // A name of its own for a new player; the exchange keeps it with the key.
    snprintf(exchange.playerName, sizeof exchange.playerName, "wizard-%06x",
             static_cast<unsigned>(RandomSourceState() & 0xFFFFFF));
    char body[160];
    const int size = snprintf(body, sizeof body, "{\"name\":\"%s\"}", exchange.playerName);
    WriteFileInFolder("name", exchange.playerName, static_cast<int>(strlen(exchange.playerName)));
    if (Ask(JobNewPlayer, "POST", "/api/players", body, size)) exchange.view = ViewBusy;
    return true;
  }
  int replaySize = 0;
  char why[160];
  if (ReadPlayerFile(exchange.runPath, b.replayText, sizeof b.replayText, &replaySize, why,
                     sizeof why) != PlayerFileRead)
    return Say(Translatable("記録が読めません: %s"), why), false;
  int32_t used =
      snprintf(b.requestBody, sizeof b.requestBody, "{\"stage\":\"%s\",\"replay\":\"", Chosen().id);
  if (!JsonEscape(b.replayText, replaySize, b.requestBody, sizeof b.requestBody - 3, &used))
    return Say(Translatable("記録が長すぎて送れません")), false;
  used += snprintf(b.requestBody + used, sizeof b.requestBody - used, "\"}");
  if (Ask(JobSubmit, "POST", "/api/runs", b.requestBody, used)) exchange.view = ViewBusy;
  return true;
}

}  // namespace

void SetExchangeAddress(const char* address) {
  snprintf(exchange.address, sizeof exchange.address, "%s", address ? address : "");
  size_t length = strlen(exchange.address);
  while (length > 0 && exchange.address[length - 1] == '/') exchange.address[--length] = '\0';
}

void SetExchangeFolder(const char* folder) {
  snprintf(exchange.folder, sizeof exchange.folder, "%s", folder ? folder : "");
  LoadKey();
  const int size = ReadFileInFolder("name", exchange.playerName, sizeof exchange.playerName - 1);
  exchange.playerName[size > 0 ? size : 0] = '\0';
}

void OpenExchange() {
  TakeStartState();
  exchange.message[0] = '\0';
  if (!exchange.address[0]) {
    char origin[MaxServerAddress];
    if (ProgramOrigin(origin, sizeof origin) > 0) SetExchangeAddress(origin);
  }
  if (!exchange.address[0]) {
    Say(
        Translatable("オフライン: 共有ステージのサーバーが設定されていません。--server URL "
                     "で始めるか、設定でサーバーを選んでください"));
    exchange.view = ViewOffline;
    return;
  }
  char path[96];
  snprintf(path, sizeof path, "/api/stages?sort=%s", SortNames[exchange.sort]);
  exchange.view = Ask(JobList, "GET", path, nullptr, 0) ? ViewBusy : ViewOffline;
}

void CloseExchange() {
  if (exchange.request) EndNetRequest(exchange.request);
  exchange.request = 0;
  exchange.job = JobNone;
  exchange.view = ViewClosed;
}

bool ExchangeShown() { return exchange.view != ViewClosed; }

void ExchangeOpenStage(int32_t index) {
  exchange.chosen = index;
  exchange.pageRow = 0;
  exchange.boardCount = 0;
  exchange.message[0] = '\0';
  char path[160];
  snprintf(path, sizeof path, "/api/stages/%s/leaderboard", Chosen().id);
  exchange.view = Ask(JobBoard, "GET", path, nullptr, 0) ? ViewBusy : ViewPage;
}

void ExchangePlay(int32_t ghostEntry) {
  exchange.message[0] = '\0';
  ForgetGhost();
  exchange.ghostEntry = ghostEntry >= 0 && ghostEntry < exchange.boardCount ? ghostEntry : -1;
  if (exchange.ghostEntry < 0) return GetStageFilesThenPlay();
  char path[160];
  snprintf(path, sizeof path, "/api/runs/%s/replay.txt", exchange.board[ghostEntry].run);
  if (Ask(JobGhostReplay, "GET", path, nullptr, 0)) exchange.view = ViewBusy;
}

bool ExchangeSubmit() { return SubmitRun(); }

void PollExchangeJob() {
  if (exchange.job == JobRunState && exchange.request == 0) {
    if (exchange.waitPasses-- > 0) return;
    char path[160];
    snprintf(path, sizeof path, "/api/runs/%s", exchange.runId);
    Ask(JobRunState, "GET", path, nullptr, 0);
    return;
  }
  if (exchange.job == JobNone || exchange.request == 0) return;
  const int status = NetRequestStatus(exchange.request);
  if (status == NetPending) return;
  int size = 0;
  const char* body = NetAnswer(exchange.request, &size);
  const ExchangeJob job = exchange.job;
  exchange.job = JobNone;
  const int request = exchange.request;
  exchange.request = 0;
  TakeAnswer(job, status, body, size);
  EndNetRequest(request);  // after: the answer's body lives until then
}

namespace {

// Back from a stage to the title under the overlay.
void LeavePlay() {
  stageSource = StageSource{};
  scene = SceneTitle;
  paused = 0;
  PauseMusic(0);
  HaltMusic();
  StartMusic(titleMusic, PlayLoop);
  ForgetGhost();
  exchange.view = ViewPage;
}

}  // namespace

// A stage played from the exchange: its end, a defeat, or Escape.
bool WatchExchangePlay() {
  if (exchange.view != ViewPlaying) return false;
  if (KeyDownNow(KeyEscape)) {
    KeepEscapeFromQuitting();
    AbandonStageRecording();
    LeavePlay();
    return false;
  }
  if (scene == SceneGameOver) {
    AbandonStageRecording();
  } else if (scene == SceneStageStart && stageNumber != exchange.playedStage) {
    // The end: one stage, and no next one.
    exchange.runPasses = StageRecordingPasses() - 1;
    exchange.runHealth = health;
    exchange.finishedRun = FinishStageRecording(PlayDigest()) && exchange.runPath[0] ? 1 : 0;
    LeavePlay();
    if (!exchange.finishedRun) Say(Translatable("記録を書けませんでした: 送れません"));
    return false;
  } else if (scene == SceneStageStart && !StageRecordingActive()) {
    BeginPlay();  // after a defeat, afresh, so the run can be submitted
  }
  return false;
}
