// Made-up choices, one of each kind a new one is likely to be, that this test
// build alone appends to the table (choices/choice_table.cpp): each is one
// entry, and nothing else names it, so the test shows that one entry takes a
// choice into the settings file, the command line, --help and the options
// screen. Their values live in the test's own variables.
#pragma once

#include <cstdint>

extern int32_t madeUpSpeed, madeUpTimer, madeUpHand;
extern char madeUpAddress[41];
extern const char* const madeUpHands[3];
extern const char* const madeUpOffOn[2];

#define SPELLRUN_MADE_UP_CHOICES                                                      \
  Number("made-up-speed", 50, 100, 10)                                                \
      .Default(100)                                                                   \
      .Option("--made-up-speed", "P", "play at P percent of the pace")                \
      .Row(PageMain, "made-up speed")                                                 \
      .ShowsAs("%d percent")                                                          \
      .In(&madeUpSpeed),                                                              \
      Switch("made-up-timer")                                                         \
          .Options("--made-up-timer", "show the made-up timer", "--no-made-up-timer", \
                   "hide the made-up timer\nwhile playing")                           \
          .Row(PageMain, "made-up timer")                                             \
          .Shows(madeUpOffOn)                                                         \
          .In(&madeUpTimer),                                                          \
      Named("made-up-hand", madeUpHands, 3)                                           \
          .Default(1)                                                                 \
          .Option("--made-up-hand", "HAND", "hold the made-up pad in HAND")           \
          .Row(PageMain, "made-up hand")                                              \
          .In(&madeUpHand),                                                           \
      Text("made-up-address", madeUpAddress, 40)                                      \
          .DefaultText("http://127.0.0.1:8080")                                       \
          .Option("--made-up-address", "URL", "ask the made-up server at URL")        \
          .Row(PageMain, "made-up address"),
