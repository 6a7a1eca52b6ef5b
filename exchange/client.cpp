// The exchange's client: one job at a time, each a chain of requests,
// polled once a pass and never waited for; a stage played from it, begun as
// a stage replay begins and recorded so it can be submitted; a stage sent
// from the stage editor and the exchange's verdict on it; and the player's
// files of it: stages kept by their id (with their title and maker, so they
// play offline), runs and the maker's clears in the player's data folder,
// the key of each exchange in the settings folder (0600), all written beside
// and renamed.
#include <cstdio>
#include <cstring>

#include "choices/choices.h"
#include "core/language.h"
#include "exchange/exchange.h"
#include "input/input.h"
#include "shell/game.h"
#include "shell/options.h"
#include "shell/own_stages.h"
#include "world/world.h"

// The client's one state, shared by the overlay, the title runs and the uploads. job says whose
// answer is awaited and request is the network handle, 0 when there is none. A polled job
// (JobRunState, JobUploadState) with request 0 is waiting for its next look.
ExchangeClient exchange;
// Large working buffers, reused from job to job. uploadBody is apart from requestBody so that
// asking for a name, which fills requestBody, leaves a finished upload waiting intact.
ExchangeBuffers exchangeBuffers;
// The upload's own progress and message. Its steps move this state rather than exchange.view, so
// an upload does not open or change the overlay.
StageUpload stageUpload;

namespace {

constexpr int RequestTimeoutMs = 15000;
// An upload carries both stage files and perhaps a whole replay in one body, so it gets four times
// as long.
constexpr int UploadTimeoutMs = 60000;
constexpr int RunPollPasses = 60;      // a look at a pending run's state each second
constexpr int UploadPollPasses = 120;  // and at a stage's every two

ExchangeBuffers& b = exchangeBuffers;

// Indexed by exchange.sort and put into the list's query as they stand, so the order here has to
// match the sort's values.
const char* const SortNames[SortCount] = {"newest", "difficulty", "plays", "rating"};
const char* const StagesFolder = "stages";

void Say(const char* msgid, const char* value = "", int number = 0) {
  // There is one message, and the next call replaces it. An upload copies it into stageUpload, so
  // Say has to come before that copy.
  FormatTranslated(exchange.message, sizeof exchange.message, msgid, value, number);
}

bool PathIn(const char* folder, const char* name, char* out, int size) {
  // False when no folder is set or the joined path would be cut. "/data" and "run.txt" make 13
  // characters, so size must be at least 14 for the terminator to fit.
  return folder[0] && snprintf(out, size, "%s/%s", folder, name) < size;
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
    // 429 (too many requests) and 503 (unavailable) pass by themselves, so the player is told to
    // wait rather than that the answer is unreadable.
    Say(Translatable("%s の返事が大きすぎて読めません"), exchange.address);
  } else if (status == 429 || status == 503) {
    Say(Translatable("%s は今こみあっています (状態 %d)。少し待ってもう一度どうぞ"),
        exchange.address, status);
  } else {
    Say(Translatable("サーバーの返事が読めません (%s, 状態 %d)"), exchange.address, status);
  }
}

// An error answer: the exchange's own reason when it gives one.
void SayRefusal(const char* msgid, int status, const char* body, int size) {
  char reason[MaxReasonBytes];
  // The body is searched for a reason only on an error status. 429 and 503 skip it so that they
  // get the "busy" words of SayFailure, as do network failures and statuses under 400.
  if (status >= 400 && status != 503 && status != 429 &&
      ReadReason(body, size, reason, sizeof reason)) {
    Say(msgid, reason);
  } else {
    SayFailure(status);
  }
}

// Starts a request and notes its job, without waiting. False means no request started and the job
// is unchanged. The view is left to the caller, because an upload must not touch it.
bool Ask(ExchangeJob job, const char* method, const char* path, const char* body, int size,
         int timeoutMs = RequestTimeoutMs) {
  char url[MaxServerAddress + 200];
  if (snprintf(url, sizeof url, "%s%s", exchange.address, path) >= static_cast<int>(sizeof url))
    return false;
  // Without a key none is sent: the list, the boards and the files can be asked for before the
  // player has a name.
  exchange.request =
      StartNetRequest(method, url, exchange.key[0] ? exchange.key : nullptr, body, size, timeoutMs);
  if (exchange.request < 0) {
    // A negative handle becomes 0, the value that polling, closing and forgetting an upload take
    // as "no request".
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

// ---- the files of the player's folders ----

bool WriteFileIn(const char* folder, const char* name, const char* head, int headSize,
                 const char* bytes, int size, bool secret = false) {
  char path[PlayerPathLength], why[160];
  // The writer is shared, so one file is written at a time: it is committed or abandoned before
  // this returns.
  PlayerFileWriter& file = b.file;
  if (!MakePlayerFolder(folder) || !PathIn(folder, name, path, sizeof path) ||
      !BeginPlayerFile(&file, path, why, sizeof why))
    return false;
  // Made private before the first byte goes in, so the key does not lie in a file others may read
  // even for a moment.
  if (secret) MakePlayerFilePrivate(&file);
  if (!WritePlayerFile(&file, head, headSize) || !WritePlayerFile(&file, bytes, size))
    return AbandonPlayerFile(&file, false), false;
  return CommitPlayerFile(&file);
}

// The whole of a small file, or -1.
int ReadFileIn(const char* folder, const char* name, char* out, int size) {
  char path[PlayerPathLength], why[160];
  int length = 0;
  // -1 covers a missing folder, a path too long and any failed read, while 0 is an empty file.
  // LoadKey takes both as no key; KeptStageFiles lets an empty file through to the id check.
  if (!PathIn(folder, name, path, sizeof path) ||
      ReadPlayerFile(path, out, size, &length, why, sizeof why) != PlayerFileRead)
    return -1;
  return length;
}

// Each exchange has a key of its own: the file is named by the address.
void KeyFileName(char* out, int size) {
  char hex[Sha256HexLength + 1];
  // An address holds characters a file name cannot, so its hash stands for it: "key-" and 16 hex
  // digits, 20 characters however long the address is. Another spelling of the address means
  // another file, hence the trimming in SetExchangeAddress.
  Sha256OfBytes(exchange.address, static_cast<int64_t>(strlen(exchange.address)), hex);
  snprintf(out, size, "key-%.16s", hex);
}

// A key is letters, digits, '-' and '_' (it goes into a header).
bool KeyFit(const char* key) {
  const size_t length = strlen(key);
  // strspn equals the length only when no character lies outside the set, which keeps line breaks
  // out of the header and out of the two-line key file. An empty key would pass that test, so the
  // length is checked first.
  return length > 0 && length <= MaxPlayerKey &&
         strspn(key, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_") == length;
}

// "KEY\nNAME\n" of the exchange now set.
void LoadKey() {
  // Cleared before anything can fail, so a change of address cannot leave the key of one exchange
  // to be sent to another.
  exchange.key[0] = exchange.playerName[0] = '\0';
  // Noted even when no key is found: it says which address was looked up, so callers reload only
  // when the address differs.
  snprintf(exchange.keyAddress, sizeof exchange.keyAddress, "%s", exchange.address);
  if (!exchange.address[0] || !exchange.keyFolder[0]) return;
  char name[64], text[MaxPlayerKey + MaxNameBytes + 4];
  KeyFileName(name, sizeof name);
  const int size = ReadFileIn(exchange.keyFolder, name, text, sizeof text);
  if (size <= 0) return;
  // The file is split in place: "abc\nAnn\n" leaves text as "abc" and line at "Ann". A file
  // without a line break gives no key.
  char* line = strchr(text, '\n');
  if (!line) return;
  *line++ = '\0';
  line[strcspn(line, "\r\n")] = '\0';
  // An unfit key leaves the name empty too, so the two are loaded together or not at all.
  if (!KeyFit(text)) return;
  snprintf(exchange.key, sizeof exchange.key, "%s", text);
  snprintf(exchange.playerName, sizeof exchange.playerName, "%s", line);
}

bool SaveKey(const char* key, const char* playerName) {
  char name[64], text[MaxPlayerKey + MaxNameBytes + 4];
  KeyFileName(name, sizeof name);
  const int size = snprintf(text, sizeof text, "%s\n%s\n", key, playerName);
  // Text that would be cut is refused, since a shortened key or name would be read back later as
  // if it were whole.
  if (size >= static_cast<int>(sizeof text)) return false;
  return WriteFileIn(exchange.keyFolder, name, "", 0, text, size, true);
}

void StageFileName(const char* prefix, const char* id, char* out, int size) {
  // The name is relative to the exchange's folder and includes the subfolder:
  // "stages/stage<id>.txt" for tiles, "stages/enemypos<id>.txt" for placement. TakeKept recognises
  // the first form, so a change here must be made there too.
  snprintf(out, size, "%s/%s%s.txt", StagesFolder, prefix, id);
}

// ---- playing a stage of the exchange ----

// Where the run of a game's own stage played from the title is kept.
bool TitleRunPath(int32_t stage, char* out, int size) {
  char name[32];
  // One file for each stage, such as run-stage3.txt, so runs of different stages can wait to be
  // sent side by side.
  snprintf(name, sizeof name, "run-stage%d.txt", static_cast<int>(stage));
  return PathIn(exchange.folder, name, out, size);
}

// A reference into the list itself: chosen must be a valid index, and reading a new list replaces
// what it refers to.
const ListedStage& Chosen() { return exchange.stages[exchange.chosen]; }

StageSource ChosenSource() {
  // An empty source means the game's own stage. Otherwise the source points at the shared tiles
  // and placement, which must be filled beforehand and left alone while the stage is played.
  return Chosen().shipped ? StageSource{} : StageSource{exchange.tiles, exchange.placement, -1, 0};
}

// The stage begins from the state just after start-up, as its replay will.
bool BeginPlay() {
  // Without the saved start the run could not be played again from the same state, so it is
  // refused. The comma expression sets the message and returns false.
  if (!b.startTaken)
    return Say(Translatable("この段は遊べません: ゲームの状態が大きすぎます")), false;
  // This puts the saved game state back, so whatever belongs to this run is set after it.
  LoadStartState();
  LayOutScreenTexts();
  const ListedStage& s = Chosen();
  stageSource = ChosenSource();
  // A downloaded stage is played as stage 1 with its tiles from stageSource, and the recording
  // names it by its id. A shipped stage 7 is recorded as stage 7 with an empty id.
  const int32_t stage = s.shipped ? s.shipped : 1;
  char why[160];
  // The run finished before is given up here, because run.txt is about to be written anew.
  exchange.finishedRun = 0;
  exchange.runOfTitle = 0;
  if (!MakePlayerFolder(exchange.folder) ||
      !PathIn(exchange.folder, "run.txt", exchange.runPath, sizeof exchange.runPath) ||
      !StartStageRecording(exchange.runPath, stage, s.shipped ? "" : s.id, why, sizeof why)) {
    // An empty path is what tells WatchExchangePlay at the end that there is no run to submit.
    exchange.runPath[0] = '\0';  // it plays, but cannot be submitted
  }
  HaltMusic();
  BeginAtStage(stage);
  // The stage has been passed once stageNumber differs from this at a stage's start.
  exchange.playedStage = stage;
  exchange.view = ViewPlaying;
  return true;
}

// A stage's files as downloaded: read as the game reads them, and kept and
// played only when they are the stage their id names. The tile file is kept
// with its title and maker among its comment lines, for the list offline.
bool TakeStageFiles(const char* placementText, int placementSize, bool keep) {
  // Both grids are emptied first, so a file with too few cells leaves zeros and not cells of the
  // stage before, which would enter the id.
  memset(exchange.tiles, 0, sizeof exchange.tiles);
  memset(exchange.placement, 0, sizeof exchange.placement);
  ReadGridText(exchange.tileText, exchange.tileSize, exchange.tiles, StageCells);
  ReadGridText(placementText, placementSize, exchange.placement, StageCells);
  char id[StageIdLength + 1];
  // The id is worked out from the cells read and not from the text, so the comment lines added to
  // a kept file do not change it.
  StageId(exchange.tiles, exchange.placement, id);
  if (strcmp(id, Chosen().id) != 0) {
    Say(Translatable("この段のファイルは id と合いません: 遊ばずに捨てました"));
    return false;
  }
  if (!keep) return true;
  StageFacts facts = {};
  char why[8];
  // As much of the title as a fact line holds, cut at a whole character.
  snprintf(facts.title, sizeof facts.title, "%s", Chosen().title);
  // snprintf cuts by bytes and may split a character. A three-byte character cut after two bytes
  // loses those two in two turns, and then the title fits. The loop relies on an empty title being
  // accepted.
  for (int32_t at = static_cast<int32_t>(strlen(facts.title)); !StageFactFit(facts.title, why, 8);)
    facts.title[--at] = '\0';
  snprintf(facts.author, sizeof facts.author, "%s", Chosen().maker);
  // Unlike the title, a maker's name that does not fit is left out whole.
  if (!StageFactFit(facts.author, why, sizeof why)) facts.author[0] = '\0';
  char head[2 * StageFactBytes + 64], name[160];
  // Facts set on an empty text give just their comment lines, written ahead of the downloaded
  // tiles. If that fails, the tiles are kept without them.
  const int headSize = SetStageFacts("", 0, facts, head, sizeof head);
  MakePlayerFolder(exchange.folder);
  char folder[PlayerPathLength];
  // WriteFileIn makes only the folder it is handed, and here "stages/" is part of the file's name,
  // so the subfolder must exist beforehand.
  if (PathIn(exchange.folder, StagesFolder, folder, sizeof folder)) MakePlayerFolder(folder);
  StageFileName("stage", id, name, sizeof name);
  // The results of these writes do not matter to the play: the stage is already in memory, and one
  // that could not be kept is downloaded again next time.
  WriteFileIn(exchange.folder, name, head, headSize > 0 ? headSize : 0, exchange.tileText,
              exchange.tileSize);
  StageFileName("enemypos", id, name, sizeof name);
  WriteFileIn(exchange.folder, name, "", 0, placementText, placementSize);
  return true;
}

// A stage kept from before plays offline.
bool KeptStageFiles() {
  char name[160];
  StageFileName("stage", Chosen().id, name, sizeof name);
  exchange.tileSize =
      ReadFileIn(exchange.folder, name, exchange.tileText, sizeof exchange.tileText);
  // A missing file is no error here: false sends GetStageFilesThenPlay on to the download.
  if (exchange.tileSize < 0) return false;
  StageFileName("enemypos", Chosen().id, name, sizeof name);
  const int size = ReadFileIn(exchange.folder, name, b.placementText, sizeof b.placementText);
  // Kept files go through the same id check as downloaded ones, so a file changed on disk is not
  // played. They are not written again, being there already.
  return size >= 0 && TakeStageFiles(b.placementText, size, false);
}

// With the stage's files at hand: the run to watch, or the ghost's path and
// the race.
void ReadyToPlay() {
  char path[PlayerPathLength], why[160];
  // Set by TakeReplay, perhaps two downloads ago. It is cleared as it is used, so the next play is
  // not taken for a replay to watch.
  if (exchange.watchDue) {
    exchange.watchDue = 0;
    if (PathIn(exchange.folder, "watch.txt", path, sizeof path)) ExchangeWatch(path);
    return;
  }
  if (exchange.ghostEntry >= 0) {
    if (!PathIn(exchange.folder, "ghost.txt", path, sizeof path)) return;
    // The ghost is found by playing its replay through, which needs the stage it was made on. The
    // source is set for that and emptied again whether or not it worked; BeginPlay sets it anew.
    stageSource = ChosenSource();
    const bool simulated = SimulateGhost(path, why, sizeof why);
    stageSource = StageSource{};
    if (!simulated) return Say(Translatable("ゴーストが読めません: %s"), why);
  }
  BeginPlay();
}

void GetStageFilesThenPlay() {
  // Shipped stages need no files and kept ones are read at once. Otherwise two requests follow one
  // another: the tiles, then in TakeAnswer the placement, whose answer calls ReadyToPlay.
  if (Chosen().shipped || KeptStageFiles()) return ReadyToPlay();
  char request[160];
  snprintf(request, sizeof request, "/api/stages/%s/stage.txt", Chosen().id);
  if (Ask(JobStageFile, "GET", request, nullptr, 0)) exchange.view = ViewBusy;
}

// The same request serves two jobs: JobBoard just shows the answer, JobRank also looks for the
// place of the run just verified.
void AskBoard(ExchangeJob job) {
  char path[160];
  snprintf(path, sizeof path, "/api/stages/%s/leaderboard?limit=100", Chosen().id);
  if (Ask(job, "GET", path, nullptr, 0)) exchange.view = ViewBusy;
}

// ---- a name, before the first run or stage is sent ----

void AskForName(AfterName after) {
  exchange.afterName = after;
  // An upload's name is asked for through stageUpload's state, leaving the overlay's view and text
  // entry alone.
  if (after == AfterUpload) {
    stageUpload.state = UploadNaming;
    return;
  }
  // The view the name was asked from. ViewBusy is no view to go back to, so the page is noted in
  // its place.
  exchange.nameFrom = exchange.view == ViewBusy ? ViewPage : exchange.view;
  exchange.view = ViewName;
  BeginTextEntry(Translated("交換所での名前 (1〜32 文字)"), exchange.playerName, 32, false, 150);
}

void NameRefused() {
  // afterName stays set, so the run or stage goes on waiting while another name is typed. The
  // message must already say why the name was refused.
  if (exchange.afterName == AfterUpload) {
    stageUpload.state = UploadNaming;
    snprintf(stageUpload.message, sizeof stageUpload.message, "%s", exchange.message);
    return;
  }
  exchange.view = ViewName;
  BeginTextEntry(Translated("交換所での名前 (1〜32 文字)"), exchange.playerName, 32, false, 150);
}

// ---- sending ----

bool SubmitRun();
// Declared ahead because sending and asking for a name call each other: a send without a key asks
// for a name, and the new key sends again.
bool SendUpload();

void AfterKey() {
  const AfterName after = exchange.afterName;
  // Cleared before sending, since a send may ask for a name again and set afterName itself.
  // Clearing it afterwards would lose that.
  exchange.afterName = AfterNothing;
  if (after == AfterSubmit) SubmitRun();
  if (after == AfterUpload) SendUpload();
}

// The exchange no longer knows the key (another database): a name again.
bool KeyUnknown(int status, AfterName after) {
  if (status != 401) return false;
  // The key is dropped from memory, so the next send asks for a name. Its file stays until SaveKey
  // replaces it with the new key.
  exchange.key[0] = '\0';
  Say(Translatable("%s はあなたの鍵を知りません。名前を決めると新しい鍵をもらえます"),
      exchange.address);
  AskForName(after);
  if (after == AfterUpload) {
    snprintf(stageUpload.message, sizeof stageUpload.message, "%s", exchange.message);
  }
  return true;
}

bool SubmitRun() {
  if (!exchange.finishedRun) return false;
  // No key yet counts as success: the run waits in its file, and AfterKey calls this again once a
  // key has come.
  if (!exchange.key[0]) {
    AskForName(AfterSubmit);
    return true;
  }
  int replaySize = 0;
  char why[160];
  // The replay is read from its file at each attempt, because the request for a name reuses
  // requestBody in between.
  if (ReadPlayerFile(exchange.runPath, b.replayText, sizeof b.replayText, &replaySize, why,
                     sizeof why) != PlayerFileRead)
    return Say(Translatable("記録が読めません: %s"), why), false;
  int32_t used =
      snprintf(b.requestBody, sizeof b.requestBody, "{\"stage\":\"%s\",", exchange.runStage);
  // With a 64-character id the opening is 76 bytes long, so used becomes 75 and the replay's
  // member starts where the comma was.
  used--;  // the comma goes again with the next member
  b.requestBody[used] = '\0';
  // One byte of the buffer is held back for the closing brace.
  if (!JsonMemberText("replay", b.replayText, replaySize, false, b.requestBody,
                      sizeof b.requestBody - 1, &used))
    return Say(Translatable("記録が長すぎて送れません")), false;
  b.requestBody[used++] = '}';
  b.requestBody[used] = '\0';
  if (Ask(JobSubmit, "POST", "/api/runs", b.requestBody, used)) exchange.view = ViewBusy;
  return true;
}

bool SendUpload() {
  // The body already lies in uploadBody, so this can be called twice for one upload: first from
  // StartStageUpload, then from AfterKey when a name had to be chosen.
  if (!exchange.key[0]) {
    AskForName(AfterUpload);
    return true;
  }
  stageUpload.state = UploadSending;
  if (Ask(JobUpload, "POST", "/api/stages", b.uploadBody, b.uploadSize, UploadTimeoutMs))
    return true;
  stageUpload.state = UploadFailed;
  snprintf(stageUpload.message, sizeof stageUpload.message, "%s", exchange.message);
  return false;
}

// ---- the answers of the jobs ----

void TakeList(int status, const char* body, int size) {
  // Offline sets the reason first; ListKeptStages fills the list but leaves the message and the
  // view as they are.
  if (status != 200) {
    Offline(status);
    ListKeptStages();
    return;
  }
  const int32_t count = ReadStageList(body, size, exchange.stages, MaxListedStages);
  // A negative count means the answer could not be read. The array may be partly filled by then,
  // so the kept stages are listed from the start of it.
  if (count < 0) {
    Say(Translatable("%s の一覧が読めません"), exchange.address);
    exchange.view = ViewOffline;
    ListKeptStages();
    return;
  }
  exchange.stageCount = count;
  // A list from the exchange lets ExchangeOpenStage ask for boards, which it does not do for kept
  // stages.
  exchange.listKept = 0;
  exchange.row = exchange.top = 0;
  exchange.view = ViewList;
}

void TakeBoard(int status, const char* body, int size) {
  exchange.view = ViewPage;
  // Emptied before the status is looked at: a failed answer then leaves no entries of an older
  // board to be raced or watched.
  exchange.boardCount = 0;
  if (status != 200) return SayFailure(status);
  const int32_t count =
      ReadLeaderboard(body, size, exchange.playerName, exchange.board, MaxBoardEntries);
  if (count < 0) return Say(Translatable("順位表が読めません"));
  exchange.boardCount = count;
}

// The board after a run was verified: its rank among them, then the page.
void TakeRank(int status, const char* body, int size) {
  // If the board fails to load, its count stays 0, and the message below still says the run was
  // verified, in place of the board's error.
  TakeBoard(status, body, size);
  exchange.runRank = 0;
  // The player's best is on the board: this run's rank when it is that best.
  for (int32_t i = 0; i < exchange.boardCount; i++) {
    const BoardEntry& e = exchange.board[i];
    // With 3600 verified passes, the player's entry of 3600 at rank 4 gives 4. An entry of 3500 is
    // an older, better run, so the rank stays 0 and that best is named below.
    if (e.mine && e.passes == exchange.verifiedPasses) exchange.runRank = e.rank;
  }
  if (ReadJson(body, size, &exchangeAnswer)) {
    // A board longer than the page: the rank from the whole answer.
    const int32_t items = JsonMember(exchangeAnswer, 0, "runs");
    // Skipped when the rank is known already, and left as soon as a rank above 0 is found.
    for (int32_t item = JsonFirstItem(exchangeAnswer, items); item >= 0 && !exchange.runRank;
         item = JsonNextItem(exchangeAnswer, items, item)) {
      char player[MaxNameBytes];
      // An item without these members cannot mislead: -1 matches no real count of passes, and a
      // rank of 0 counts as not found.
      int64_t passes = -1, rank = 0;
      JsonText(exchangeAnswer, JsonMember(exchangeAnswer, item, "player"), player, sizeof player);
      JsonInteger(exchangeAnswer, JsonMember(exchangeAnswer, item, "passes"), &passes);
      JsonInteger(exchangeAnswer, JsonMember(exchangeAnswer, item, "rank"), &rank);
      if (strcmp(player, exchange.playerName) == 0 && passes == exchange.verifiedPasses)
        exchange.runRank = static_cast<int32_t>(rank);
    }
  }
  char time[24], best[24];
  FormatPasses(exchange.verifiedPasses, time, sizeof time);
  if (exchange.runRank > 0) {
    Say(Translatable("記録が認められました: %s、%d 位"), time, exchange.runRank);
    return;
  }
  // Not the player's best: where their best stands.
  for (int32_t i = 0; i < exchange.boardCount; i++) {
    const BoardEntry& e = exchange.board[i];
    if (!e.mine) continue;
    FormatPasses(e.passes, best, sizeof best);
    // Say takes one text and one number; this message needs two times and a rank.
    FormatTranslated(exchange.message, sizeof exchange.message,
                     Translatable("記録が認められました: %s。あなたのベスト %s は %d 位です"), time,
                     best, e.rank);
    return;
  }
  Say(Translatable("記録が認められました: %s"), time);
}

void TakeRunState(int status, const char* body, int size) {
  exchange.view = ViewPage;
  RunState run;
  if (status != 200) return SayFailure(status);
  if (!ReadRunState(body, size, &run)) return Say(Translatable("記録の状態が読めません"));
  if (run.state == RunPending) {
    // The job is set without a request, which PollExchangeJob takes as waiting: it counts these
    // passes down and then asks again.
    exchange.waitPasses = RunPollPasses;
    exchange.job = JobRunState;
    exchange.view = ViewBusy;
    return Say(Translatable("記録を確かめています…"));
  }
  // Verified or refused, the title's run is settled, so ExchangeOpenStage does not offer it again.
  if (exchange.runOfTitle) exchange.titleRunPasses[exchange.runOfTitle] = 0;  // sent, and answered
  if (run.state == RunVerified) {
    exchange.finishedRun = 0;
    // The exchange's own count is kept, as the board is searched for exactly this number.
    exchange.verifiedPasses = run.passes;
    return AskBoard(JobRank);
  }
  Say(Translatable("記録は認められませんでした: %s"), run.reason);
}

void TakeNewPlayer(int status, const char* body, int size) {
  // During an upload the overlay may be closed, and setting a view would open it.
  if (exchange.afterName != AfterUpload) exchange.view = ViewPage;
  // 409 means the name is taken and 400 that it is not allowed. Both ask for another name and keep
  // the waiting send; the failures further down give it up.
  if (status == 409) {
    Say(Translatable("「%s」はもう使われています。別の名前をどうぞ"), exchange.playerName);
    return NameRefused();
  }
  if (status == 400) {
    SayRefusal(Translatable("その名前は使えません: %s"), status, body, size);
    return NameRefused();
  }
  char key[MaxPlayerKey + 1];
  // The status, the JSON, its "key" member and the key's form are checked in turn, because the key
  // goes into a file and then into the header of later requests.
  if (status != 201 || !ReadJson(body, size, &exchangeAnswer) ||
      !JsonText(exchangeAnswer, JsonMember(exchangeAnswer, 0, "key"), key, sizeof key) ||
      !KeyFit(key)) {
    if (status == 201) {
      Say(Translatable("サーバーの鍵が読めません"));
    } else {
      SayFailure(status);
    }
    if (exchange.afterName == AfterUpload) {
      stageUpload.state = UploadFailed;
      snprintf(stageUpload.message, sizeof stageUpload.message, "%s", exchange.message);
    }
    exchange.afterName = AfterNothing;
    return;
  }
  // Kept before it is used: the exchange shows it once.
  if (!SaveKey(key, exchange.playerName)) {
    Say(Translatable("鍵を保存できません: 何も送りませんでした"));
    if (exchange.afterName == AfterUpload) {
      stageUpload.state = UploadFailed;
      snprintf(stageUpload.message, sizeof stageUpload.message, "%s", exchange.message);
    }
    exchange.afterName = AfterNothing;
    return;
  }
  KeepPlayerFiles();
  snprintf(exchange.key, sizeof exchange.key, "%s", key);
  // The run or stage that was waiting for a name is sent now, with the new key.
  AfterKey();
}

void TakeSubmit(int status, const char* body, int size) {
  exchange.view = ViewPage;
  if (KeyUnknown(status, AfterSubmit)) return;
  // 202 (accepted) and 200 both lead to the same polling; the verdict comes with the run's state
  // and not with this answer.
  if (status != 202 && status != 200)
    return SayRefusal(Translatable("記録は受け取られませんでした: %s"), status, body, size);
  if (!ReadJson(body, size, &exchangeAnswer) ||
      !JsonText(exchangeAnswer, JsonMember(exchangeAnswer, 0, "id"), exchange.runId,
                sizeof exchange.runId) ||
      !IsSha256Hex(exchange.runId))
    return Say(Translatable("記録の番号が読めません"));
  // No wait for the first look: the next poll asks at once, and pending answers set the longer
  // wait.
  exchange.waitPasses = 0;
  exchange.job = JobRunState;
  exchange.view = ViewBusy;
  Say(Translatable("記録を確かめています…"));
}

void TakeReplay(ExchangeJob job, int status, const char* body, int size) {
  exchange.view = ViewPage;
  if (status != 200) return SayFailure(status);
  // Two files, so watching a replay does not overwrite the ghost's.
  const char* name = job == JobGhostReplay ? "ghost.txt" : "watch.txt";
  if (!WriteFileIn(exchange.folder, name, "", 0, body, size))
    return Say(Translatable("記録を保存できません"));
  // The stage's files may still have to be downloaded, so what the replay is for is noted here and
  // read in ReadyToPlay.
  exchange.watchDue = job == JobWatchReplay ? 1 : 0;
  GetStageFilesThenPlay();
}

void UploadFailure() {
  // Copies the current message as the reason, so call it after Say, SayFailure or a failed Ask.
  stageUpload.state = UploadFailed;
  snprintf(stageUpload.message, sizeof stageUpload.message, "%s", exchange.message);
}

void TakeUpload(int status, const char* body, int size) {
  if (KeyUnknown(status, AfterUpload)) return;
  if (status != 202 && status != 200) {
    SayRefusal(Translatable("段は受け取られませんでした: %s"), status, body, size);
    return UploadFailure();
  }
  StageVerdict v;
  // A verdict without an id is no use here, since the id is what PollExchangeJob asks about next.
  if (!ReadStageVerdict(body, size, &v) || !v.id[0]) {
    Say(Translatable("サーバーの返事が読めません (%s, 状態 %d)"), exchange.address, status);
    return UploadFailure();
  }
  stageUpload.verdict = v;
  stageUpload.state = UploadVerifying;
  exchange.waitPasses = 0;
  exchange.job = JobUploadState;
}

void TakeUploadState(int status, const char* body, int size) {
  StageVerdict v;
  if (status != 200 || !ReadStageVerdict(body, size, &v)) {
    SayFailure(status);
    return UploadFailure();
  }
  // While it is pending the stored verdict is left alone, so polling goes on with the id from the
  // first answer.
  if (v.state == VerdictPending) {
    exchange.waitPasses = UploadPollPasses;
    exchange.job = JobUploadState;
    return;
  }
  stageUpload.verdict = v;
  // Done means that the exchange has decided; whether it took the stage is in the verdict.
  stageUpload.state = UploadDone;
}

// Hands an answer to its job's handler, which may start the next request of the chain.
// PollExchangeJob has cleared job and request beforehand, and body lasts only until this returns.
void TakeAnswer(ExchangeJob job, int status, const char* body, int size) {
  switch (job) {
    case JobList: return TakeList(status, body, size);
    case JobBoard: return TakeBoard(status, body, size);
    case JobRank: return TakeRank(status, body, size);
    case JobStageFile:
      exchange.view = ViewPage;
      if (status != 200) return SayFailure(status);
      // This check keeps the copy below within the size allowed for a stage's file.
      if (size > MaxStageFileBytes) return Say(Translatable("この段のファイルは大きすぎます"));
      // Copied because the answer goes away with its request, while the tiles are needed again
      // when the placement arrives.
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
      if (TakeStageFiles(body, size, true)) ReadyToPlay();
      return;
    case JobGhostReplay:
    case JobWatchReplay: return TakeReplay(job, status, body, size);
    case JobNewPlayer: return TakeNewPlayer(status, body, size);
    case JobSubmit: return TakeSubmit(status, body, size);
    case JobRunState: return TakeRunState(status, body, size);
    case JobUpload: return TakeUpload(status, body, size);
    case JobUploadState: return TakeUploadState(status, body, size);
    case JobNone: return;
  }
}

// The stages of the folder, for the list offline.
bool TakeKept(const char* name, bool isFolder, void* context) {
  if (isFolder || exchange.stageCount >= MaxListedStages) return true;
  const size_t length = strlen(name);
  // "stage", the 64-character id and ".txt" make 73 characters. The enemypos files fail this test,
  // so a stage is listed once.
  if (length != 5 + StageIdLength + 4 || strncmp(name, "stage", 5) != 0 ||
      strcmp(name + length - 4, ".txt") != 0)
    return true;
  // The slot is filled before the file is known to be good, but stageCount grows only at the end,
  // so the next file overwrites a rejected one.
  ListedStage& s = exchange.stages[exchange.stageCount];
  s = ListedStage{};
  memcpy(s.id, name + 5, StageIdLength);
  s.id[StageIdLength] = '\0';
  if (!IsSha256Hex(s.id)) return true;
  char path[PlayerPathLength], why[160];
  const char* folder = static_cast<const char*>(context);
  int size = 0;
  if (snprintf(path, sizeof path, "%s/%s", folder, name) >= static_cast<int>(sizeof path) ||
      ReadPlayerFile(path, b.placementText, sizeof b.placementText, &size, why, sizeof why) !=
          PlayerFileRead)
    return true;
  StageFacts facts;
  ReadStageFacts(b.placementText, size, &facts);
  // A file kept without a title shows its id instead.
  snprintf(s.title, sizeof s.title, "%s", facts.title[0] ? facts.title : s.id);
  snprintf(s.maker, sizeof s.maker, "%s", facts.author);
  // Difficulty, ratings, plays and times are not in the kept file, so -1 marks them as unknown.
  s.difficulty = s.ratings = -1;
  s.plays = s.bestPasses = -1;
  s.rating = -1;
  exchange.stageCount++;
  return true;
}

}  // namespace

void ListKeptStages() {
  exchange.stageCount = 0;
  // Set even when no folder can be read: the list is then empty, and no board is asked for.
  exchange.listKept = 1;
  exchange.row = exchange.top = 0;
  if (!PathIn(exchange.folder, StagesFolder, b.keptFolder, sizeof b.keptFolder)) return;
  // The folder is passed twice, once to be listed and once as the context from which TakeKept
  // builds full paths.
  ListPlayerFolder(b.keptFolder, TakeKept, b.keptFolder);
}

void SetExchangeAddress(const char* address) {
  snprintf(exchange.address, sizeof exchange.address, "%s", address ? address : "");
  // The request paths begin with '/', so slashes at the end are dropped. With or without them the
  // address also gives the same key file.
  size_t length = strlen(exchange.address);
  while (length > 0 && exchange.address[length - 1] == '/') exchange.address[--length] = '\0';
  LoadKey();
}

void SetExchangeFolders(const char* dataFolder, const char* keyFolder) {
  snprintf(exchange.folder, sizeof exchange.folder, "%s", dataFolder ? dataFolder : "");
  snprintf(exchange.keyFolder, sizeof exchange.keyFolder, "%s", keyFolder ? keyFolder : "");
  // The address may have been set before the folders. Both setters load the key, so they can be
  // called in either order.
  LoadKey();
}

void TakeStartState() {
  // Taken once, before any rule of the game has run; later calls change nothing. A state too large
  // for the buffer leaves startTaken at 0, and BeginPlay then refuses to play.
  if (b.startTaken || GameStateSize() > MaxSavedGameState) return;
  SaveGameState(b.startState);
  b.startTaken = 1;
}

bool StartStateTaken() { return b.startTaken != 0; }

void LoadStartState() {
  if (b.startTaken) LoadGameState(b.startState);
}

// The address the player chose (settings, --server, typed in the overlay),
// else the exchange that served the page.
void TakeChosenAddress() {
  // Compared with the address as it was chosen, since exchange.address may have lost its last
  // slashes and would then look different each time.
  if (exchangeServer[0] && strcmp(exchangeServer, exchange.chosenAddress) != 0) {
    snprintf(exchange.chosenAddress, sizeof exchange.chosenAddress, "%s", exchangeServer);
    SetExchangeAddress(exchangeServer);
  }
  if (!exchange.address[0]) {
    char origin[MaxServerAddress];
    if (ProgramOrigin(origin, sizeof origin) > 0) SetExchangeAddress(origin);
  }
}

bool ExchangeConfigured() {
  // Asked once and remembered, because the title's run check comes here again and again.
  if (!exchange.originAsked) {
    exchange.originAsked = 1;
    char origin[MaxServerAddress];
    exchange.servedByExchange = ProgramOrigin(origin, sizeof origin) > 0 ? 1 : 0;
  }
  return exchangeServer[0] || exchange.address[0] || exchange.servedByExchange;
}

void ChooseAddress(const char* address) {
  // One word of printable ASCII, as the settings file keeps it.
  size_t length = strlen(address);
  bool word = length > 0 && length <= MaxServerText;
  for (size_t i = 0; i < length && word; i++)
    word = address[i] > ' ' && static_cast<unsigned char>(address[i]) < 0x7F;
  if (word) snprintf(exchangeServer, sizeof exchangeServer, "%s", address);
  if (!length) exchangeServer[0] = '\0';
  // Kept equal to the setting, so TakeChosenAddress does not apply the same address a second time.
  snprintf(exchange.chosenAddress, sizeof exchange.chosenAddress, "%s", exchangeServer);
  SetExchangeAddress(word ? address : "");
}

void OpenExchange() {
  TakeStartState();  // opened before any rule ran: the state a race and a run begin from
  exchange.message[0] = '\0';
  TakeChosenAddress();
  if (!exchange.address[0]) {
    Say(
        Translatable("オフライン: 共有ステージのサーバーが設定されていません。--server URL "
                     "で始めるか、Enter でアドレスを入れてください"));
    exchange.view = ViewOffline;
    ListKeptStages();
    return;
  }
  if (strcmp(exchange.keyAddress, exchange.address) != 0) LoadKey();
  char path[96];
  // The limit is the size of exchange.stages, so a list that keeps to it fits whole.
  snprintf(path, sizeof path, "/api/stages?sort=%s&limit=%d", SortNames[exchange.sort],
           MaxListedStages);
  exchange.view = Ask(JobList, "GET", path, nullptr, 0) ? ViewBusy : ViewOffline;
}

void CloseExchange() {
  // Ended before the handle is dropped. With job and afterName cleared as well, no late answer,
  // poll or waiting send can follow.
  if (exchange.request) EndNetRequest(exchange.request);
  exchange.request = 0;
  exchange.job = JobNone;
  exchange.afterName = AfterNothing;
  EndTextEntry();
  exchange.view = ViewClosed;
}

bool ExchangeShown() { return exchange.view != ViewClosed; }

void ExchangeOpenStage(int32_t index) {
  exchange.chosen = index;
  exchange.pageRow = 0;
  // The entries so far belong to another stage, and ExchangePlay and ExchangeWatchEntry check
  // their index against this count.
  exchange.boardCount = 0;
  exchange.message[0] = '\0';
  exchange.finishedRun = 0;
  exchange.runOfTitle = 0;
  // A run of this stage played from the title waits to be sent.
  const int32_t shipped = Chosen().shipped;
  // The range is checked before shipped is used as an index. A count above 0 means that a run of
  // this stage was recorded from the title and is still unsent.
  if (shipped >= 1 && shipped <= LastStage && exchange.titleRunPasses[shipped] > 0 &&
      TitleRunPath(shipped, exchange.runPath, sizeof exchange.runPath)) {
    exchange.finishedRun = 1;
    exchange.runOfTitle = shipped;
    exchange.runPasses = exchange.titleRunPasses[shipped];
    // SubmitRun sends this id with the replay, so it must name the stage that runPath was played
    // on.
    snprintf(exchange.runStage, sizeof exchange.runStage, "%s", Chosen().id);
  }
  // Kept stages are shown while offline, so no board is asked for.
  if (exchange.listKept) {
    exchange.view = ViewPage;
    return;
  }
  exchange.view = ViewPage;
  AskBoard(JobBoard);
}

void ExchangePlay(int32_t ghostEntry) {
  exchange.message[0] = '\0';
  ForgetGhost();
  // An index outside the board becomes -1, a play without a ghost. With one, its replay is fetched
  // first and the stage's files follow in TakeReplay.
  exchange.ghostEntry = ghostEntry >= 0 && ghostEntry < exchange.boardCount ? ghostEntry : -1;
  snprintf(exchange.runStage, sizeof exchange.runStage, "%s", Chosen().id);
  if (exchange.ghostEntry < 0) return GetStageFilesThenPlay();
  char path[160];
  snprintf(path, sizeof path, "/api/runs/%s/replay.txt", exchange.board[ghostEntry].run);
  if (Ask(JobGhostReplay, "GET", path, nullptr, 0)) exchange.view = ViewBusy;
}

void ExchangeWatchEntry(int32_t entry) {
  if (entry < 0 || entry >= exchange.boardCount) return;
  exchange.message[0] = '\0';
  char path[160];
  snprintf(path, sizeof path, "/api/runs/%s/replay.txt", exchange.board[entry].run);
  if (Ask(JobWatchReplay, "GET", path, nullptr, 0)) exchange.view = ViewBusy;
}

void ExchangeWatch(const char* path) {
  if (RecordingActive())
    return Say(Translatable("記録しながら (--record) 記録を見ることはできません"));
  char why[200];
  LoadStartState();
  LayOutScreenTexts();
  // The source is set before playback starts and is emptied again if the replay is refused.
  stageSource = ChosenSource();
  // A replay that names no stage to start from cannot be begun with BeginAtStage, so it is refused
  // like an unreadable one.
  if (!StartPlayback(path, why, sizeof why) || PlaybackHeader().startStage < 1) {
    StopReplay();
    stageSource = StageSource{};
    return Say(Translatable("この記録は見られません: %s"), why);
  }
  HaltMusic();
  BeginAtStage(PlaybackHeader().startStage);
  WatchReplays(true);
  // Tells WatchExchangePlay to wait for the end of the playback rather than of a stage, and
  // LeavePlay to stop it.
  exchange.watching = 1;
  exchange.view = ViewPlaying;
}

bool ExchangeSubmit() { return SubmitRun(); }

void ExchangeChooseName(const char* name) {
  // Set before the exchange agrees to it: TakeNewPlayer needs the name for its message, for the
  // key's file and as the start of another try.
  snprintf(exchange.playerName, sizeof exchange.playerName, "%s", name);
  // At 0 the first member also opens the object, so only the closing brace is added below.
  int32_t used = 0;
  if (!JsonMemberText("name", name, static_cast<int32_t>(strlen(name)), true, b.requestBody,
                      sizeof b.requestBody - 1, &used))
    return;
  b.requestBody[used++] = '}';
  b.requestBody[used] = '\0';
  if (Ask(JobNewPlayer, "POST", "/api/players", b.requestBody, used)) {
    if (exchange.afterName != AfterUpload) exchange.view = ViewBusy;
    if (exchange.afterName == AfterUpload) stageUpload.state = UploadSending;
  } else if (exchange.afterName == AfterUpload) {
    UploadFailure();
  }
}

void PollExchangeJob() {
  // A polled job between two looks. Any other job has a request from the moment it is set.
  if ((exchange.job == JobRunState || exchange.job == JobUploadState) && exchange.request == 0) {
    // 60 lets 60 passes go by and asks on the next one; 0 asks at once.
    if (exchange.waitPasses-- > 0) return;
    char path[160];
    if (exchange.job == JobRunState) {
      snprintf(path, sizeof path, "/api/runs/%s", exchange.runId);
    } else {
      snprintf(path, sizeof path, "/api/stages/%s", stageUpload.verdict.id);
    }
    // The same job is asked again. If the request cannot start, the job is dropped, so the polling
    // stops.
    if (!Ask(exchange.job, "GET", path, nullptr, 0)) {
      if (exchange.job == JobUploadState) UploadFailure();
      exchange.job = JobNone;
    }
    return;
  }
  if (exchange.job == JobNone || exchange.request == 0) return;
  const int status = NetRequestStatus(exchange.request);
  if (status == NetPending) return;
  int size = 0;
  const char* body = NetAnswer(exchange.request, &size);
  const ExchangeJob job = exchange.job;
  // Both are cleared before the answer is handled, since its handler may set the next job and
  // request. The old handle is kept in a local so that this one is ended and not its successor.
  exchange.job = JobNone;
  const int request = exchange.request;
  exchange.request = 0;
  TakeAnswer(job, status, body, size);
  EndNetRequest(request);  // after: the answer's body lives until then
}

bool MakersClearPath(const char* stageId, char* out, int outSize) {
  // Only a hash is accepted, as the id becomes part of a file name.
  if (!exchange.folder[0] || !IsSha256Hex(stageId)) return false;
  char folder[PlayerPathLength];
  if (!PathIn(exchange.folder, "clears", folder, sizeof folder) || !MakePlayerFolder(folder))
    return false;
  return snprintf(out, outSize, "%s/clear%s.txt", folder, stageId) < outSize;
}

bool StartStageUpload(const char* title, const char* description, const char* tiles,
                      int32_t tilesSize, const char* placement, int32_t placementSize,
                      const char* clearPath) {
  stageUpload = StageUpload{};
  stageUpload.startedMs = MillisecondClock();
  TakeChosenAddress();
  if (!exchange.address[0]) {
    Say(Translatable("共有ステージのサーバーが設定されていません。--server URL で始めてください"));
    UploadFailure();
    return false;
  }
  if (strcmp(exchange.keyAddress, exchange.address) != 0) LoadKey();
  int32_t used = 0;
  char* body = b.uploadBody;
  // Two bytes are held back for the closing brace and the terminator.
  const int32_t room = sizeof b.uploadBody - 2;
  // The chain stops at the first member that does not fit, and nothing is sent then.
  bool fits = JsonMemberText("title", title, static_cast<int32_t>(strlen(title)), true, body, room,
                             &used) &&
              JsonMemberText("description", description, static_cast<int32_t>(strlen(description)),
                             false, body, room, &used) &&
              JsonMemberText("stage", tiles, tilesSize, false, body, room, &used) &&
              JsonMemberText("enemies", placement, placementSize, false, body, room, &used);
  int replaySize = 0;
  char why[160];
  // The clear is optional: without a path, or with a file that cannot be read, the stage is sent
  // without it.
  if (fits && clearPath &&
      ReadPlayerFile(clearPath, b.replayText, sizeof b.replayText, &replaySize, why, sizeof why) ==
          PlayerFileRead) {
    fits = JsonMemberText("clear", b.replayText, replaySize, false, body, room, &used);
    stageUpload.withClear = 1;
  }
  if (!fits) {
    Say(Translatable("段が大きすぎて送れません"));
    UploadFailure();
    return false;
  }
  body[used++] = '}';
  body[used] = '\0';
  // Kept with the body, since the sending may come later, after a name has been chosen.
  b.uploadSize = used;
  return SendUpload();
}

void ForgetStageUpload() {
  // Other jobs, such as a list or a board being fetched, carry on.
  if (exchange.job == JobUpload || exchange.job == JobUploadState || exchange.job == JobNewPlayer) {
    if (exchange.request) EndNetRequest(exchange.request);
    exchange.request = 0;
    exchange.job = JobNone;
  }
  exchange.afterName = AfterNothing;
  stageUpload = StageUpload{};
}

namespace {

// Back from a stage to the title under the overlay.
void LeavePlay() {
  // Emptied so that play begun from the title uses the game's own stages again.
  stageSource = StageSource{};
  scene = SceneTitle;
  paused = 0;
  PauseMusic(0);
  HaltMusic();
  StartMusic(titleMusic, PlayLoop);
  ForgetGhost();
  exchange.view = ViewPage;
  // Tested before it is cleared: a watched replay has a playback to stop, while a played stage's
  // recording has been finished or abandoned by the caller.
  if (exchange.watching) StopReplay();
  exchange.watching = 0;
}

}  // namespace

// A stage played from the exchange: its end, a defeat, or Escape; a run
// watched: its end, or Escape.
bool WatchExchangePlay() {
  if (exchange.view != ViewPlaying) return false;
  if (exchange.watching) {
    // Escape means leaving the stage here, so it is kept from quitting the game as well.
    if (KeyDownNow(KeyEscape)) KeepEscapeFromQuitting();
    if (KeyDownNow(KeyEscape) || !PlaybackActive() || PlaybackDone()) LeavePlay();
    return false;
  }
  if (KeyDownNow(KeyEscape)) {
    KeepEscapeFromQuitting();
    AbandonStageRecording();
    LeavePlay();
    return false;
  }
  if (scene == SceneGameOver) {
    // A defeat ends the recording but not the play: when the same stage starts again without a
    // recording, BeginPlay below starts over from the saved state.
    AbandonStageRecording();
  } else if (scene == SceneStageStart && stageNumber != exchange.playedStage) {
    // The end: one stage, and no next one.
    exchange.runPasses = StageRecordingPasses() - 1;
    exchange.runHealth = health;
    // The recording is finished first, whether or not there is a path, and before LeavePlay
    // changes the state the digest is taken from.
    exchange.finishedRun = FinishStageRecording(PlayDigest()) && exchange.runPath[0] ? 1 : 0;
    LeavePlay();
    if (!exchange.finishedRun) Say(Translatable("記録を書けませんでした: 送れません"));
    return false;
  } else if (scene == SceneStageStart && !StageRecordingActive()) {
    BeginPlay();  // after a defeat, afresh, so the run can be submitted
  }
  return false;
}

namespace {

// Whether a stage begun now can be recorded as a run of the game's own
// stage: an exchange is set, the stage is one of the game's (not a stage of
// one's own, a set or one of the overlay's), and nothing else plays or
// records the game (a replay of the whole game would then play otherwise).
bool TitleRunCanBegin() {
  return scene == SceneStageStart && exchange.view == ViewClosed && ExchangeConfigured() &&
         StartStateTaken() && !PlaybackActive() && !RecordingActive() && !StageRecordingActive() &&
         !stageSource.tiles && stagePlaylist.count == 0 && stageNumber >= 1 &&
         stageNumber <= LastStage;
}

void NoteTitleRun(int32_t stage, int64_t passes) {
  char time[24], key[64];
  FormatPasses(passes, time, sizeof time);
  // The notice names the button of the pad in use, or the key when there is none.
  if (PromptPad() != PadNone) {
    PadButtonLabel(ExchangePadButton, PromptPad(), true, key, sizeof key);
  } else {
    snprintf(key, sizeof key, "%s", KeyName(ExchangeKey));
  }
  FormatTranslated(
      exchange.notice, sizeof exchange.notice,
      Translatable("ステージ %d を %s で通りました。タイトルで %s を押すと交換所に送れます"), stage,
      time, key);
  // 300 passes, about five seconds at 60 a second.
  exchange.noticePasses = 5 * 60;
}

}  // namespace

// The order matters: a run just finished clears titleRunStage, so the stage that follows can begin
// a recording of its own in the same pass.
void ObserveTitleRun() {
  if (exchange.noticePasses > 0) exchange.noticePasses--;
  if (exchange.titleRunStage) {
    const int32_t stage = exchange.titleRunStage;
    if (!StageRecordingActive() || scene == SceneGameOver || scene == SceneTitle ||
        PlaybackActive()) {
      AbandonStageRecording();  // a defeat, or the title: no run
      exchange.titleRunStage = 0;
    } else if (stageNumber != stage) {
      // Past its end: the next stage (or the game's clear) is under way.
      const int64_t passes = StageRecordingPasses() - 1;
      exchange.titleRunStage = 0;
      // Noted only when the file was finished; a count above 0 is what makes ExchangeOpenStage
      // offer the run.
      if (FinishStageRecording(PlayDigest())) {
        exchange.titleRunPasses[stage] = passes;
        NoteTitleRun(stage, passes);
      }
    }
  }
  if (!TitleRunCanBegin()) return;
  // The stage begins as the exchange begins a run it plays again: from the
  // state just after start-up, only the stage's number kept.
  const int32_t stage = stageNumber;
  char path[PlayerPathLength], why[160];
  // Checked before the state is loaded, so without a folder the stage simply goes on unrecorded.
  if (!MakePlayerFolder(exchange.folder) || !TitleRunPath(stage, path, sizeof path)) return;
  LoadStartState();
  LayOutScreenTexts();
  BeginAtStage(stage);
  // If the recording does not start, titleRunStage stays 0 and no run is awaited.
  if (StartStageRecording(path, stage, "", why, sizeof why)) exchange.titleRunStage = stage;
}

void DrawTitleRunNotice() {
  if (exchange.noticePasses <= 0 || !exchange.notice[0]) return;
  DrawTextInFont(12, 12, exchange.notice, 0xFFFFFF, menuFont, 0, 0);
}
