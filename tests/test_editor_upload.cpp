// Sending a stage from the editor: only once F6 calls it fair as it stands,
// with a title and a description typed in, under a name the player gives
// the first time; the exchange's verdict comes back to the editor, and a
// refusal's cell is framed on the stage.
#include <string>

#include "editor_test.h"
#include "exchange/exchange.h"

namespace {

using namespace editor_test;

// Canned answers are stored and sent requests are looked up by this address followed by the path,
// so the same constant has to be the one given to SetExchangeAddress.
constexpr const char* Server = "http://127.0.0.1:9";

class EditorUploadTest : public EditorTest {
 protected:
  // The upload and the exchange are globals shared between tests, so both are cleared before the
  // new address and folders are set. The folders lie under this test's root, and the upload test
  // relies on starting there with no player key.
  void SetUp() override {
    EditorTest::SetUp();
    CloseExchange();
    ForgetStageUpload();
    SetExchangeAddress(Server);
    SetExchangeFolders((root / "exchange").c_str(), (root / "exchange").c_str());
  }
  void TearDown() override {
    ForgetStageUpload();
    CloseExchange();
    SetExchangeAddress("");
    EditorTest::TearDown();
  }
  void Answer(const char* method, const std::string& path, int status, const std::string& body) {
    HeadlessSetNetAnswer(method, (Server + path).c_str(), status, body.data(),
                         static_cast<int>(body.size()), 1);
  }
  void Passes(int count) {
    // Messages are pumped before each pass, so a pass sees whatever the exchange has delivered by
    // then.
    for (int i = 0; i < count; i++) {
      PumpMessages();
      Pass();
    }
  }
  void TypeAndEnter(const char* text) {
    HeadlessType(text);
    // The typed text gets a pass of its own before Enter is tapped.
    Pass();
    Tap(KeyEnter);
  }
  // What F6 leaves when it calls the stage as it stands fair.
  void CalledFair() {
    // The serial ties the verdict to the stage as it is now. An edit made afterwards moves the
    // current serial on, and the verdict no longer counts.
    editor.fairness.state = FairnessDone;
    editor.fairness.fair = true;
    editor.fairness.serial = CurrentSerial();
  }
  std::string RequestBody(const char* method, const std::string& path) {
    // The first request with this method and URL wins. With no match the result is an empty
    // string, in which a search for a field finds nothing.
    for (int i = 0; i < HeadlessNetRequestCount(); i++) {
      int size = 0;
      const char* body = HeadlessNetRequestBody(i, &size);
      if (std::string(HeadlessNetRequestMethod(i)) == method &&
          std::string(HeadlessNetRequestUrl(i)) == Server + path)
        return std::string(body, size);
    }
    return "";
  }
};

TEST_F(EditorUploadTest, OnlyAStageCalledFairAsItStandsIsOffered) {
  Open("1");
  Tap(KeyU);
  EXPECT_EQ(editor.dialog, DialogNone) << "no F6 yet";
  CalledFair();
  ChooseTile(7);
  Click(3, 3);  // changed since
  Tap(KeyU);
  EXPECT_EQ(editor.dialog, DialogNone) << "the verdict was of the stage before the change";
  CalledFair();
  Tap(KeyU);
  EXPECT_EQ(editor.dialog, DialogUpload);
  EXPECT_TRUE(HeadlessTyping()) << "the title is typed in";
  Tap(KeyEscape);
  EXPECT_EQ(editor.dialog, DialogNone);
  EXPECT_EQ(HeadlessNetRequestCount(), 0) << "nothing was sent";
}

TEST_F(EditorUploadTest, TheStageGoesWithItsTextsUnderTheNameGivenAndTheVerdictComesBack) {
  Open("1");
  CalledFair();
  // The id is computed from the two grids, so the canned answers below carry the id of the very
  // stage that is open. The extra char holds the terminator.
  char id[StageIdLength + 1];
  StageId(editor.stage.tiles, editor.stage.placement, id);
  Answer("POST", "/api/players", 201, R"({"name":"mai","key":"k-123"})");
  Answer("POST", "/api/stages", 202, std::string(R"({"id":")") + id + R"(","state":"pending"})");
  Answer("GET", std::string("/api/stages/") + id, 200,
         std::string(R"({"id":")") + id +
             R"(","state":"refused","reason":"the bot falls at column 40",)"
             R"("finding":{"file":"stage.txt","line":8,"row":7,"column":40}})");
  Tap(KeyU);
  TypeAndEnter("Cliffs \"high\"");
  TypeAndEnter("Jump, then run.");
  ASSERT_EQ(editUpload.step, UploadStepConfirm);
  Tap(KeyEnter);
  ASSERT_EQ(stageUpload.state, UploadNaming) << "no key yet: a name first";
  TypeAndEnter("mai");
  // Naming, sending and asking for the verdict take several passes. The limit of 400 turns an
  // answer that never comes into a failed assertion instead of a hang.
  for (int i = 0; i < 400 && stageUpload.state != UploadDone && stageUpload.state != UploadFailed;
       i++)
    Passes(1);
  ASSERT_EQ(stageUpload.state, UploadDone) << stageUpload.message;
  EXPECT_EQ(RequestBody("POST", "/api/players"), R"({"name":"mai"})");
  const std::string sent = RequestBody("POST", "/api/stages");
  EXPECT_NE(sent.find(R"("title":"Cliffs \"high\"")"), std::string::npos) << sent;
  EXPECT_NE(sent.find(R"("description":"Jump, then run.")"), std::string::npos);
  EXPECT_NE(sent.find(R"("stage":")"), std::string::npos);
  EXPECT_NE(sent.find(R"("enemies":")"), std::string::npos);
  // An empty body would pass this check too; the searches above have already shown that a body was
  // sent.
  EXPECT_EQ(sent.find(R"("clear")"), std::string::npos) << "no clear was played";
  // The last request must carry the key that the answer to /api/players handed out.
  EXPECT_STREQ(HeadlessNetRequestKey(HeadlessNetRequestCount() - 1), "k-123");
  EXPECT_EQ(stageUpload.verdict.state, VerdictRefused);
  EXPECT_NE(std::string(editor.message).find("the bot falls at column 40"), std::string::npos)
      << editor.message;
  EXPECT_EQ(stageUpload.verdict.findingColumn, 40);
  EXPECT_LE(editor.viewX, 40 * TileSize) << "the view went to the cell named";
  EXPECT_GT(editor.viewX + ScreenWidth, 40 * TileSize);
}

}  // namespace
