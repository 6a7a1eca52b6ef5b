// The exchange client's globals, listed beside the game's
// (shell/game_state.cpp): they follow the exchange and the player's files of
// it, so they belong to the run, and no reset or save state of the game
// touches them. The test of the game's state list holds them too.
#include "exchange/exchange.h"

#define EXCHANGE_RUN_TABLES(X)                                                               \
  X(exchange)                                                                                \
  X(exchangeBuffers) X(exchangeAnswer) X(ghost) X(stageUpload) X(replayViewer) X(stageTimes) \
      X(stageTimer)

namespace {
#define NAME(table) #table,
const char* const exchangeRunTableNames[] = {EXCHANGE_RUN_TABLES(NAME)};
#undef NAME
}  // namespace

int ExchangeRunTableCount() {
  return static_cast<int>(sizeof exchangeRunTableNames / sizeof exchangeRunTableNames[0]);
}

const char* ExchangeRunTableName(int index) {
  return index >= 0 && index < ExchangeRunTableCount() ? exchangeRunTableNames[index] : "";
}
