// The table of the player's choices: each declared once, in the order of the
// options screen's rows and of --help (see choices/choices.h for how to add
// one). Here too is the little each needs to reach its owner.
#include <cstdio>
#include <cstring>

#include "choices/choices.h"
#include "core/core.h"
#include "core/language.h"
#include "input/input.h"

// Ties the player's settings to the code that holds their values. The table at the end describes
// the settings, and the functions before it are the hooks its entries name. Show functions write a
// value as text into the caller's buffer, Tell functions pass on a value just changed, Start
// functions apply one at start-up, and the Now and Set functions read and write settings the
// platform holds. Display changes all go through one PlayerChoices struct, which is read whole,
// altered in one field and handed back.
char exchangeServer[MaxServerText + 1];
// Written through the "timer" entry: 0 hides the timer, 1 shows it. As a global it starts at 0,
// which agrees with the default that --no-timer states.
int32_t timerShown;

namespace {

// ---- the language ----

void ShowLanguage(int32_t language, char* out, int outSize) {
  // Following the desktop is a choice and not a language, so this row also names, in the brackets,
  // the language now in force.
  if (language == LanguageDesktop) {
    FormatTranslated(out, outSize, "デスクトップに合わせる（%s）", LanguageName(TextLanguage()));
  } else {
    snprintf(out, outSize, "%s", LanguageName(language));
  }
}

// ---- the volumes: the platform starts at full volume and is told only of a lower one ----

void ShowVolume(int32_t level, char* out, int outSize) {
  // Both squares take three bytes in UTF-8, so the bar needs three bytes a step and one more for
  // the terminator.
  char bar[3 * MaxVolume + 1];
  int used = 0;
  for (int32_t step = 0; step < MaxVolume; step++) {
    // Steps below the level are filled and the rest hollow: level 0 gives only hollow squares,
    // MaxVolume only filled ones. The copy takes exactly three bytes and leaves the literal's
    // terminator behind, so both symbols must stay three bytes long.
    memcpy(bar + used, step < level ? "■" : "□", 3);
    used += 3;
  }
  // The copies above wrote no terminator, and snprintf needs one to find the bar's end.
  bar[used] = '\0';
  snprintf(out, outSize, "%s %d", bar, level);
}

// Does not store the level: the entry's In names volumes.music for that. This only hands the sound
// side its percentage.
void TellMusicVolume(int32_t level) { SetMusicVolume(VolumePercent(level)); }
void TellEffectsVolume(int32_t level) {
  // Set before the sample starts, so that the player hears the new level and not the one being
  // left.
  SetSoundVolume(VolumePercent(level));
  StartSound(fireSound, PlayBackground, 1);  // heard at once
}
void StartMusicVolume(int32_t level) {
  // Unset means that nothing chose a level, and full volume stands in for it.
  volumes.music = level != Unset ? level : MaxVolume;
  // Skipping the call at MaxVolume is right only while the platform is still at its initial full
  // volume. Used later to go back up from a lower level, this function would leave the lower one
  // in force; TellMusicVolume is the one for changes.
  if (volumes.music != MaxVolume) SetMusicVolume(VolumePercent(volumes.music));
}
// Works as StartMusicVolume does and, unlike TellEffectsVolume, plays no sample, so start-up stays
// silent.
void StartEffectsVolume(int32_t level) {
  volumes.effects = level != Unset ? level : MaxVolume;
  if (volumes.effects != MaxVolume) SetSoundVolume(VolumePercent(volumes.effects));
}

// ---- the display: the platform's, which the player may also switch there ----

// As the options screen changes it: what has no value yet takes its default.
PlayerChoices Display() {
  PlayerChoices now = CurrentPlayerChoices();
  // Negative means no value yet for the two switches, and anything below 1 does for the scale. The
  // defaults go into this copy only and reach the platform when SetDisplay hands it back.
  if (now.fullScreen < 0) now.fullScreen = 0;
  if (now.windowScale < 1) now.windowScale = 1;
  if (now.fitScaling < 0) now.fitScaling = 0;
  return now;
}
// The member pointer lets one function serve every int field. Since it starts from Display(),
// changing one setting also settles the others: turning on fit with nothing else set also stores
// windowed mode and scale 1.
void SetDisplay(int PlayerChoices::*field, int32_t value) {
  PlayerChoices display = Display();
  display.*field = value;
  SetPlayerChoices(display);
}
// At start-up, before the window: what nothing said stays for the platform to choose.
void StartDisplay(int PlayerChoices::*field, int32_t value) {
  // Reads the raw choices and not Display(), whose defaults would look to the platform like values
  // the player had asked for.
  PlayerChoices display = CurrentPlayerChoices();
  display.*field = value;
  SetPlayerChoices(display);
}

// Gives the raw field, so a negative value can come back while nothing has chosen a mode.
int32_t FullScreenNow() { return CurrentPlayerChoices().fullScreen; }
void SetFullScreen(int32_t on) { SetDisplay(&PlayerChoices::fullScreen, on); }
void StartFullScreen(int32_t on) { StartDisplay(&PlayerChoices::fullScreen, on); }
int32_t ScaleNow() { return CurrentPlayerChoices().windowScale; }
void SetScale(int32_t scale) { SetDisplay(&PlayerChoices::windowScale, scale); }
void StartScale(int32_t scale) { StartDisplay(&PlayerChoices::windowScale, scale); }
int32_t FitNow() { return CurrentPlayerChoices().fitScaling; }
void SetFit(int32_t fit) { SetDisplay(&PlayerChoices::fitScaling, fit); }
void StartFit(int32_t fit) { StartDisplay(&PlayerChoices::fitScaling, fit); }
// Only 1 counts as muted. Every other value reads as Unset, so this never returns 0.
int32_t MuteNow() { return CurrentPlayerChoices().mute == 1 ? 1 : Unset; }
int32_t TouchSizeNow() {
  const int size = CurrentPlayerChoices().touchSize;
  // The bounds are those of the "touch-size" entry and must move with them. A size of 100 comes
  // back as it is, while 0 or 200 reads as Unset.
  return size >= 75 && size <= 150 ? size : Unset;
}
void SetTouchSize(int32_t size) { SetDisplay(&PlayerChoices::touchSize, size); }
void StartTouchSize(int32_t size) { StartDisplay(&PlayerChoices::touchSize, size); }
int32_t LeftHandedNow() {
  const int left = CurrentPlayerChoices().touchLeftHanded;
  // Both 0 and 1 are real answers here, so right-handed is told apart from never chosen.
  return left == 0 || left == 1 ? left : Unset;
}
void SetLeftHanded(int32_t left) { SetDisplay(&PlayerChoices::touchLeftHanded, left); }
void StartLeftHanded(int32_t left) { StartDisplay(&PlayerChoices::touchLeftHanded, left); }
// Serves as the mute entry's setter as well as its start hook. Anything but 1 is stored as -1,
// which MuteNow reads back as Unset. Going through StartDisplay keeps muting from filling in the
// window's defaults.
void StartMute(int32_t mute) { StartDisplay(&PlayerChoices::mute, mute == 1 ? 1 : -1); }

// ---- the game's speed: a replay plays at full speed unless the command line asks ----

void TellGameSpeed(int32_t percent) { SetPace(percent); }
void StartGameSpeed(int32_t percent) {
  // Keeps the player's own speed even when a replay is about to run at another.
  gameSpeed = percent != Unset ? percent : FullPace;
  // Playback must already be set up when this runs, or its speed is missed. With a chosen speed of
  // 70 and a playbackSpeed of 100, a replay runs at 100 while gameSpeed stays 70.
  SetPace(PlaybackActive() ? playbackSpeed : gameSpeed);
}

// ---- the stage exchange and the timer, which exchange/ reads ----

void ShowServer(int32_t, char* out, int outSize) {
  // An empty buffer means no exchange is set and shows as the translated word for none. The
  // address goes in as an argument and not as the format, so a percent sign in it prints as it
  // stands.
  snprintf(out, outSize, "%s", exchangeServer[0] ? exchangeServer : Translated("なし"));
}

// The switch's value is the index in these three arrays, so the text for 0 comes first: off,
// right-handed, whole-number scaling. Swapping a pair would make the row say the opposite of what
// is set.
const char* const offOn[] = {Translatable("オフ"), Translatable("オン")};
const char* const rightOrLeft[] = {Translatable("右手用"), Translatable("左手用")};
const char* const sharpOrFit[] = {Translatable("くっきり（整数倍）"), Translatable("画面いっぱい")};

}  // namespace

// Order matters, since the rows and --help follow it. An entry with In keeps its value in the
// variable named there; one with Live goes through a pair of functions, because the value is held
// elsewhere and can change without the options screen, as F11 does to full screen. Mute has
// neither a name nor a Row, and so differs from the settings above it. The words given to Shows
// must match the switch's 0 and 1.
constexpr PlayerChoice playerChoices[] = {
    Named("language", nullptr, LanguageChoiceCount)
        .WordsFrom(LanguageCode)
        .Default(LanguageDesktop)
        .Option("--language", "CODE",
                Translatable("show the texts in ja (Japanese) or en (English); auto, the\n"
                             "default, follows the desktop (LANGUAGE, LC_ALL, LC_MESSAGES, LANG)"))
        .Row(PageMain, Translatable("言語"))
        .ShownBy(ShowLanguage)
        .Live(ChosenLanguage, SetLanguage)
        .BeforeWindow()
        .Relayout(),
    Number("music-volume", 0, MaxVolume)
        .Default(MaxVolume)
        .Row(PageMain, Translatable("音楽の音量"))
        .ShownBy(ShowVolume)
        .In(&volumes.music)
        .Then(TellMusicVolume)
        .Starts(StartMusicVolume),
    Number("effects-volume", 0, MaxVolume)
        .Default(MaxVolume)
        .Row(PageMain, Translatable("効果音の音量"))
        .ShownBy(ShowVolume)
        .In(&volumes.effects)
        .Then(TellEffectsVolume)
        .Starts(StartEffectsVolume),
    Switch("fullscreen")
        .Options("--fullscreen",
                 Translatable("start in full screen (F11 or Alt+Enter switches while playing)"),
                 "--window", Translatable("start in a window"))
        .Row(PageMain, Translatable("全画面"))
        .Shows(offOn)
        .Live(FullScreenNow, SetFullScreen)
        .Starts(StartFullScreen)
        .BeforeWindow(),
    Number("window-scale", 1, MaxWindowScale)
        .Default(1)
        .Option("--window-scale", "N",
                Translatable("make the window N times 900 x 640, N from 1 to 8"))
        .Row(PageMain, Translatable("ウィンドウの大きさ"))
        .ShowsAs(Translatable("%d倍"))
        .Live(ScaleNow, SetScale)
        .Starts(StartScale)
        .BeforeWindow(),
    Switch("fit")
        .Options("--fit", Translatable("fill the screen or window, at any scale (F10 switches)"),
                 "--sharp",
                 Translatable("scale by whole numbers only, black bars around (the default)"))
        .Row(PageMain, Translatable("拡大のしかた"))
        .Shows(sharpOrFit)
        .Live(FitNow, SetFit)
        .Starts(StartFit)
        .BeforeWindow(),
    Number("game-speed", SlowestPace, FullPace, 10)
        .Default(FullPace)
        .Option("--game-speed", "P",
                Translatable("play at P percent of the normal speed, 50 to 100 in steps of 10;\n"
                             "the rules stay as they are, and a run below 100 is an assisted\n"
                             "one (a replay plays at 100 unless this is given)"))
        .Row(PageMain, Translatable("ゲームの速さ"))
        .ShowsAs(Translatable("%d%%"))
        .In(&gameSpeed)
        .Then(TellGameSpeed)
        .Starts(StartGameSpeed),
    // The page's touch controls, offered where it draws them.
    Number("touch-size", 75, 150, 25)
        .Default(100)
        .Option("--touch-size", "P",
                Translatable("make the page's touch controls P percent of their size,\n"
                             "75 to 150 in steps of 25"))
        .Row(PageMain, Translatable("タッチ操作の大きさ"))
        .ShowsAs(Translatable("%d%%"))
        .Live(TouchSizeNow, SetTouchSize)
        .Starts(StartTouchSize)
        .RowWhen(TouchControlsOffered),
    Switch("touch-left-handed")
        .Options("--touch-left-handed",
                 Translatable("the page's touch controls for the left hand: the direction pad\n"
                              "on the right, the buttons on the left"),
                 "--touch-right-handed",
                 Translatable("the direction pad on the left, the buttons on the right (the\n"
                              "default)"))
        .Row(PageMain, Translatable("タッチ操作の向き"))
        .Shows(rightOrLeft)
        .Live(LeftHandedNow, SetLeftHanded)
        .Starts(StartLeftHanded)
        .RowWhen(TouchControlsOffered),
    Switch("timer")
        .Options("--timer",
                 Translatable("show the time of each stage as it is played (m:ss.cc), and at\n"
                              "its end the best on this machine and the difference"),
                 "--no-timer", Translatable("show no timer (the default)"))
        .Row(PageExchange, Translatable("タイマー"))
        .Shows(offOn)
        .In(&timerShown),
    Text("server", exchangeServer, MaxServerText)
        .Option("--server", "URL",
                Translatable("the stage exchange to share stages and runs with, as\n"
                             "http://host:port (the exchange's overlay on the title asks for one\n"
                             "when none is set; a page the exchange serves uses it)"))
        .Row(PageExchange, Translatable("交換所"))
        .ShownBy(ShowServer),
    Switch(nullptr)  // for this run only
        .Options("--mute", Translatable("play without sound or music"), nullptr, nullptr)
        .Live(MuteNow, StartMute)
        .Starts(StartMute)
        .BeforeWindow(),

    // The keys page, then the pad's: one row per bindable action.
    KeyChoice("key-left", BindLeft).Row(PageKeys, Translatable("左へ歩く")),
    KeyChoice("key-right", BindRight).Row(PageKeys, Translatable("右へ歩く")),
    KeyChoice("key-up", BindUp).Row(PageKeys, Translatable("上にねらう")),
    KeyChoice("key-down", BindDown).Row(PageKeys, Translatable("下にねらう")),
    KeyChoice("key-jump", BindJump).Row(PageKeys, Translatable("ジャンプ")),
    KeyChoice("key-fire", BindFire).Row(PageKeys, Translatable("火の魔法")),
    KeyChoice("key-wind", BindWind).Row(PageKeys, Translatable("風の魔法")),
    KeyChoice("key-ice", BindIce).Row(PageKeys, Translatable("氷の魔法")),
    KeyChoice("key-pause", BindPause).Row(PageKeys, Translatable("ポーズ")),
    PadChoice("pad-left", BindLeft).Row(PagePad, Translatable("左へ歩く")),
    PadChoice("pad-right", BindRight).Row(PagePad, Translatable("右へ歩く")),
    PadChoice("pad-up", BindUp).Row(PagePad, Translatable("上にねらう")),
    PadChoice("pad-down", BindDown).Row(PagePad, Translatable("下にねらう")),
    PadChoice("pad-jump", BindJump).Row(PagePad, Translatable("ジャンプ")),
    PadChoice("pad-fire", BindFire).Row(PagePad, Translatable("火の魔法")),
    PadChoice("pad-wind", BindWind).Row(PagePad, Translatable("風の魔法")),
    PadChoice("pad-ice", BindIce).Row(PagePad, Translatable("氷の魔法")),
    PadChoice("pad-pause", BindPause).Row(PagePad, Translatable("ポーズ")),

#ifdef SPELLRUN_MADE_UP_CHOICES
    // A test build's made-up choices (tests/choices/), entries like those above.
    SPELLRUN_MADE_UP_CHOICES
#endif
};

// Taken from the array itself, so a new entry, or a test build's made-up ones, is counted without
// a number to update.
constexpr int32_t PlayerChoiceCount = sizeof playerChoices / sizeof playerChoices[0];
// Stops the build as soon as an added entry takes the table past MaxChoices; that constant must
// then be raised along with it.
static_assert(sizeof playerChoices / sizeof playerChoices[0] <= MaxChoices,
              "MaxChoices holds every choice");
