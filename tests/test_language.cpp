// The player's language: chosen from the environment as gettext reads it,
// with no generated locale needed (the C.UTF-8 machine), and catalogs read
// by the game's own reader, which keeps nothing it has not checked.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/language.h"
#include "platform/platform.h"
#include "platform/shared/data_file.h"
#include "platform/shared/stderr_lines.h"

namespace {

using Texts = std::vector<std::pair<std::string, std::string>>;

// A compiled catalog as msgfmt lays one out: header, the two tables of
// lengths and offsets, then the strings, each ended by a NUL.
std::string Mo(const Texts& texts, bool bigEndian = false, uint32_t revision = 0) {
  std::string out(28 + texts.size() * 16, '\0');
  auto put = [&](size_t at, uint32_t value) {
    for (int i = 0; i < 4; i++) {
      out[at + (bigEndian ? 3 - i : i)] = static_cast<char>(value >> (8 * i) & 0xFF);
    }
  };
  const uint32_t n = static_cast<uint32_t>(texts.size());
  put(0, 0x950412de);
  put(4, revision);
  put(8, n);
  put(12, 28);
  put(16, 28 + n * 8);
  for (uint32_t i = 0; i < n; i++) {
    put(28 + i * 8, static_cast<uint32_t>(texts[i].first.size()));
    put(32 + i * 8, static_cast<uint32_t>(out.size()));
    out += texts[i].first + '\0';
    put(28 + n * 8 + i * 8, static_cast<uint32_t>(texts[i].second.size()));
    put(32 + n * 8 + i * 8, static_cast<uint32_t>(out.size()));
    out += texts[i].second + '\0';
  }
  return out;
}

const std::pair<std::string, std::string> Header = {"",
                                                    "Content-Type: text/plain; charset=UTF-8\n"};

bool Parse(const std::string& bytes, std::string* why = nullptr) {
  memcpy(catalog.bytes, bytes.data(), bytes.size());
  char reason[160] = "";
  bool ok = ParseCatalog(&catalog, static_cast<int>(bytes.size()), reason, sizeof reason);
  if (why) *why = reason;
  return ok;
}

std::string TextOf(const char* msgid) {
  const char* text = CatalogText(catalog, msgid);
  return text ? text : "(none)";
}

class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : Variables) {
      const char* value = getenv(name);
      saved.emplace_back(name, value ? value : "");
      unsetenv(name);
    }
  }
  void TearDown() override {
    for (const char* name : Variables) unsetenv(name);
    SetDataRoot("");
    SetLanguage(LanguageDesktop);  // with nothing set: no catalog, as at start-up
    for (const auto& [name, value] : saved) {
      if (!value.empty()) setenv(name.c_str(), value.c_str(), 1);
    }
  }
  static constexpr const char* Variables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::pair<std::string, std::string>> saved;
};

TEST_F(LanguageTest, TheEnvironmentNamesTheLanguageAsGettextReadsIt) {
  struct Case {
    const char *language, *lcAll, *lcMessages, *lang;
    int32_t expected;
  };
  const Case cases[] = {
      // An English desktop on a machine with only C.UTF-8 generated: the
      // locale need not exist, its name is enough.
      {nullptr, nullptr, nullptr, "en_US.UTF-8", LanguageEnglish},
      {nullptr, nullptr, nullptr, "ja_JP.UTF-8", LanguageJapanese},
      {nullptr, nullptr, nullptr, "en_GB", LanguageEnglish},
      {nullptr, nullptr, nullptr, "en", LanguageEnglish},
      // The C locale keeps the texts as written, LANGUAGE or not.
      {nullptr, nullptr, nullptr, nullptr, 0},
      {nullptr, nullptr, nullptr, "C", 0},
      {nullptr, nullptr, nullptr, "POSIX", 0},
      {nullptr, nullptr, nullptr, "C.UTF-8", 0},
      {"en", nullptr, nullptr, "C", 0},
      {"en", "C", nullptr, "en_US.UTF-8", 0},
      // C.UTF-8 is a locale like any other: LANGUAGE counts, as in glibc.
      {"en", nullptr, nullptr, "C.UTF-8", LanguageEnglish},
      // No catalog for the desktop's language: the texts as written.
      {nullptr, nullptr, nullptr, "de_DE.UTF-8", 0},
      {nullptr, nullptr, nullptr, "english", 0},
      // LANGUAGE's list, in order; then LC_ALL over LC_MESSAGES over LANG.
      {"de:en:ja", nullptr, nullptr, "de_DE.UTF-8", LanguageEnglish},
      {"ja_JP:en", nullptr, nullptr, "en_US.UTF-8", LanguageJapanese},
      {"", nullptr, nullptr, "ja_JP.UTF-8", LanguageJapanese},
      {nullptr, "ja_JP.UTF-8", "en_US.UTF-8", "en_US.UTF-8", LanguageJapanese},
      {nullptr, nullptr, "en_US.UTF-8", "ja_JP.UTF-8", LanguageEnglish},
      {nullptr, "", "", "en_US.UTF-8@euro", LanguageEnglish},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("LANGUAGE=") + (c.language ? c.language : "-") + " LC_ALL=" +
                 (c.lcAll ? c.lcAll : "-") + " LC_MESSAGES=" + (c.lcMessages ? c.lcMessages : "-") +
                 " LANG=" + (c.lang ? c.lang : "-"));
    EXPECT_EQ(EnvironmentLanguage(c.language, c.lcAll, c.lcMessages, c.lang, nullptr), c.expected);
  }
  // A language whose catalog cannot be read gives way to the next one.
  auto noEnglish = [](int32_t language) { return language != LanguageEnglish; };
  EXPECT_EQ(EnvironmentLanguage("en:ja", nullptr, nullptr, "en_US", noEnglish), LanguageJapanese);
  EXPECT_EQ(EnvironmentLanguage(nullptr, nullptr, nullptr, "en_US", noEnglish), 0);
}

// The shipped catalogs, from the build, as the game reads them at start-up.
TEST_F(LanguageTest, TheShippedCatalogsGiveEnglishOnAnEnglishDesktopAndTheDesignedTextsUnderC) {
  SetDataRoot(SPELLRUN_BUILD_DATA);
  const char* gameOver = "ゲームオーバー";
  setenv("LANG", "en_US.UTF-8", 1);
  SetLanguage(LanguageDesktop);
  EXPECT_EQ(ChosenLanguage(), LanguageDesktop);
  EXPECT_EQ(TextLanguage(), LanguageEnglish);
  EXPECT_STREQ(Translated(gameOver), "Game Over");
  EXPECT_STREQ(Translated("%sキーでスタート"), "Press %s to start");
  EXPECT_STREQ(Translated("no such text"), "no such text");

  for (const char* lang : {"C.UTF-8", "C", "POSIX", "de_DE.UTF-8"}) {
    setenv("LANG", lang, 1);
    SetLanguage(LanguageDesktop);
    EXPECT_EQ(TextLanguage(), LanguageJapanese) << lang;
    EXPECT_EQ(Translated(gameOver), gameOver) << lang << ": no catalog, the text itself";
    EXPECT_EQ(std::string(Translated("read error\n")), "read error\n");
  }
  // A choice wins over the environment, and the Japanese catalog gives the
  // English texts of --help in Japanese and the screens' as they are.
  SetLanguage(LanguageEnglish);
  EXPECT_STREQ(Translated(gameOver), "Game Over");
  setenv("LANG", "en_US.UTF-8", 1);
  SetLanguage(LanguageJapanese);
  EXPECT_EQ(TextLanguage(), LanguageJapanese);
  EXPECT_STREQ(Translated(gameOver), gameOver);
  EXPECT_EQ(std::string(Translated("Side-scrolling action game")), "横スクロールアクションゲーム");
  // Every text of both catalogs is one the game can use (UTF-8, the same
  // conversions as its original: %s and %d only).
  for (int32_t language : {LanguageJapanese, LanguageEnglish}) {
    SetLanguage(language);
    EXPECT_GT(catalog.count, 0) << language;
    EXPECT_EQ(catalog.dropped, 0) << language;
  }
}

TEST_F(LanguageTest, TheReaderTakesEitherByteOrderAndChecksEveryText) {
  const Texts texts = {Header,
                       {"ゲームオーバー", "Game Over"},
                       {"%sキーでスタート", "Press %s to start"},
                       {"%sと%d", "%s and %d"},
                       // A translation that reads other arguments is left out.
                       {"%sキー", "%d key"},
                       {"%sボタン", "%s%s button"},
                       {"%s時", "%n"},
                       {"%sか", "%1$s or"},
                       // Not UTF-8: left out.
                       {"ポーズ",
                        "Pa\xff"
                        "use"},
                       {"クリア", "\xe3\x81"},
                       {"オーバー", "\xc0\xaf"},
                       // A text without conversions may say "%" as it likes.
                       {"音量", "Volume 100%"}};
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
    ASSERT_TRUE(Parse(Mo(texts, bigEndian)));
    EXPECT_EQ(TextOf("ゲームオーバー"), "Game Over");
    EXPECT_EQ(TextOf("%sキーでスタート"), "Press %s to start");
    EXPECT_EQ(TextOf("%sと%d"), "%s and %d");
    EXPECT_EQ(TextOf("音量"), "Volume 100%");
    for (const char* dropped :
         {"%sキー", "%sボタン", "%s時", "%sか", "ポーズ", "クリア", "オーバー"}) {
      EXPECT_EQ(TextOf(dropped), "(none)") << dropped;
    }
    EXPECT_EQ(catalog.dropped, 7);
    EXPECT_EQ(TextOf("ゲーム"), "(none)") << "a prefix is not a text";
  }
}

// A translation is never a format: one that printf would read otherwise than
// its original is left out, an original without conversions included.
TEST_F(LanguageTest, ATranslationThatReadsOtherConversionsThanItsOriginalIsLeftOut) {
  struct Case {
    const char *original, *translation;
    bool kept;
  };
  const Case cases[] = {
      {"brush: empty (tile 0)", "%s%s%s%s%s%s%s%s", false},
      {"finish", "%n", false},
      {"start", "100% sure", false},  // "% s" is a conversion to printf
      {"Tiles", "%5d tiles", false},
      {"Enemies", "%ls", false},
      {"brush: tile %d", "brush: tile %s", false},
      {"column %d, row %d", "row %2$d, column %1$d", false},
      {"%s: %d %%", "%s: %d %% %s", false},
      {"Volume", "Volume 100%", true},  // a '%' that ends the text reads nothing
      {"Share", "100%% of it", true},
      {"%s: %d %%, %d s", "%s: %d %%, %d s!", true},
  };
  Texts texts = {Header};
  for (const Case& c : cases) texts.push_back({c.original, c.translation});
  ASSERT_TRUE(Parse(Mo(texts)));
  int dropped = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(TextOf(c.original), c.kept ? c.translation : "(none)")
        << c.original << " -> " << c.translation;
    dropped += c.kept ? 0 : 1;
  }
  EXPECT_EQ(catalog.dropped, dropped);
}

// The arguments go where the translation's %s and %d stand, as text: an
// argument with a '%' stays as it is, and a translation that would read
// other arguments (put past the reader here) gives the original's text.
TEST_F(LanguageTest, ATranslationIsFilledInAsTextNeverReadAsAFormat) {
  ASSERT_TRUE(Parse(Mo({Header,
                        {"%sキーでスタート", "Press %s to start"},
                        {"%d倍", "%d× (100%%)"},
                        {"%sと%d", "%d and %s"}})));
  catalog.language = LanguageEnglish;
  char out[64];
  EXPECT_EQ(FormatTranslated(out, sizeof out, "%sキーでスタート", "X"), 16);
  EXPECT_STREQ(out, "Press X to start");
  FormatTranslated(out, sizeof out, "%sキーでスタート", "%n%s%s");
  EXPECT_STREQ(out, "Press %n%s%s to start");
  FormatTranslated(out, sizeof out, "%d倍", -3);
  EXPECT_STREQ(out, "-3× (100%)");
  EXPECT_STREQ(CatalogText(catalog, "%sと%d"), nullptr) << "reads them in another order";
  FormatTranslated(out, sizeof out, "%sと%d", "A", 2);
  EXPECT_STREQ(out, "Aと2");
  // Cut to fit, with the length it would have had.
  EXPECT_EQ(FormatTranslated(out, 8, "%sキーでスタート", "Space"), 20);
  EXPECT_STREQ(out, "Press S");

  char* translation = const_cast<char*>(CatalogText(catalog, "%sキーでスタート"));
  ASSERT_NE(translation, nullptr);
  memcpy(translation, "%s%s%s%n", 9);
  FormatTranslated(out, sizeof out, "%sキーでスタート", "X");
  EXPECT_STREQ(out, "Xキーでスタート");
  catalog.language = 0;
}

TEST_F(LanguageTest, AFileThatIsNotACatalogIsRefusedWithTheReason) {
  const std::string good = Mo({Header, {"ゲームオーバー", "Game Over"}});
  struct Case {
    std::string bytes;
    const char* reason;
  };
  std::string pastEnd = good;
  pastEnd[12] = static_cast<char>(0xF0);  // the table of originals far beyond the file
  std::string stringPastEnd = good;
  stringPastEnd[28 + 8] = static_cast<char>(0xFF);  // a text longer than the file
  std::string noNul = good;
  noNul[noNul.size() - 1] = 'x';  // the last text runs into the end
  std::string tooMany = good;
  tooMany[9] = 0x10;  // 4098 texts
  std::string latin1 = Mo({{"", "Content-Type: text/plain; charset=ISO-8859-1\n"}});
  const Case cases[] = {
      {"", "too short"},
      {good.substr(0, 20), "too short"},
      {std::string(64, 'x'), "not a compiled gettext catalog"},
      {Mo({Header}, false, 2u << 16), "revision"},
      {pastEnd, "tables run past the end"},
      {stringPastEnd, "runs past the end"},
      {noNul, "runs past the end"},
      {tooMany, "texts (at most"},
      {latin1, "ISO-8859-1, not UTF-8"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(Parse(c.bytes, &why)) << c.reason;
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    EXPECT_EQ(catalog.count, 0);
    EXPECT_EQ(CatalogText(catalog, "ゲームオーバー"), nullptr);
  }
}

// A broken catalog on disk: one line on stderr, and the texts as written.
TEST_F(LanguageTest, ABrokenCatalogLeavesTheTextsAsWrittenWithOneLine) {
  const std::string root =
      std::string(testing::TempDir()) + "spellrun_language_" + std::to_string(getpid());
  const std::string folder = root + "/locale/en/LC_MESSAGES";
  ASSERT_EQ(system(("rm -rf '" + root + "' && mkdir -p '" + folder + "'").c_str()), 0);
  std::ofstream(folder + "/spellrun.mo", std::ios::binary) << "not a catalog at all, just words";
  SetDataRoot(root.c_str());
  testing::internal::CaptureStderr();
  SetLanguage(LanguageEnglish);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said,
            "spellrun: locale/en/LC_MESSAGES/spellrun.mo: not used: not a compiled gettext "
            "catalog (.mo)\n");
  EXPECT_EQ(TextLanguage(), LanguageJapanese);
  EXPECT_STREQ(Translated("ゲームオーバー"), "ゲームオーバー");

  // A FIFO in its place is refused before a byte is read.
  ASSERT_EQ(unlink((folder + "/spellrun.mo").c_str()), 0);
  ASSERT_EQ(mkfifo((folder + "/spellrun.mo").c_str(), 0600), 0);
  testing::internal::CaptureStderr();
  SetLanguage(LanguageEnglish);
  said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("a FIFO"), std::string::npos) << said;
  EXPECT_EQ(TextLanguage(), LanguageJapanese);
  ASSERT_EQ(system(("rm -rf '" + root + "'").c_str()), 0);
}

// A catalog the guarded open refuses is named once, with the reason, and
// no other folder is tried: one line on stderr in all.
TEST_F(LanguageTest, ACatalogThatIsNoRegularFileGetsOneLine) {
  const std::string root =
      std::string(testing::TempDir()) + "spellrun_language_" + std::to_string(getpid());
  const std::string folder = root + "/locale/en/LC_MESSAGES";
  const std::string mo = folder + "/spellrun.mo";
  struct Case {
    const char* what;
    std::function<int()> make;
    const char* reason;
  };
  const Case cases[] = {
      {"a FIFO", [&] { return mkfifo(mo.c_str(), 0600); }, "not loaded: a FIFO"},
      {"a folder", [&] { return mkdir(mo.c_str(), 0700); }, "not loaded: a folder"},
      {"a device", [&] { return symlink("/dev/null", mo.c_str()); }, "not loaded: a device"},
      {"a link to nothing", [&] { return symlink("nowhere.mo", mo.c_str()); },
       "not loaded: a symbolic link to nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(system(("rm -rf '" + root + "' && mkdir -p '" + folder + "'").c_str()), 0);
    ASSERT_EQ(c.make(), 0);
    SetDataRoot(root.c_str());
    FlushStderrLines();
    ForgetReportedDataFiles();
    testing::internal::CaptureStderr();
    SetLanguage(LanguageEnglish);
    FlushStderrLines();  // repeats are counted, not printed: any count shows here
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, std::string("spellrun: locale/en/LC_MESSAGES/spellrun.mo: ") + c.reason + "\n");
    EXPECT_EQ(TextLanguage(), LanguageJapanese);
  }
  ASSERT_EQ(system(("rm -rf '" + root + "'").c_str()), 0);
}

// A copy of the game in a shared place (under /tmp) reads no catalog from a
// folder found by going up from it, which anyone may have made: only its
// own folder's.
TEST_F(LanguageTest, ACopiedGameReadsNoCatalogFromAboveItsFolder) {
  const std::string top =
      std::string(testing::TempDir()) + "spellrun_language_" + std::to_string(getpid());
  const std::string game = top + "/a/my-spellrun";
  const std::string planted = top + "/share/locale/en/LC_MESSAGES";
  ASSERT_EQ(system(("rm -rf '" + top + "' && mkdir -p '" + game + "' '" + planted + "'").c_str()),
            0);
  std::ofstream(planted + "/spellrun.mo", std::ios::binary)
      << Mo({Header, {"ゲームオーバー", "planted"}});
  SetDataRoot(game.c_str());
  testing::internal::CaptureStderr();
  SetLanguage(LanguageEnglish);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_STRNE(Translated("ゲームオーバー"), "planted");
  EXPECT_EQ(said.find("../"), std::string::npos) << said;

  // Its own catalog it reads.
  ASSERT_EQ(system(("mkdir -p '" + game + "/locale/en/LC_MESSAGES'").c_str()), 0);
  std::ofstream(game + "/locale/en/LC_MESSAGES/spellrun.mo", std::ios::binary)
      << Mo({Header, {"ゲームオーバー", "Game Over"}});
  SetLanguage(LanguageEnglish);
  EXPECT_STREQ(Translated("ゲームオーバー"), "Game Over");
  ASSERT_EQ(system(("rm -rf '" + top + "'").c_str()), 0);
}

}  // namespace
