// InTransaction's body, beside the declarations it needs.
#pragma once

#include <chrono>
#include <thread>

namespace exchange {

// Makes at most eight attempts, each in a fresh Transaction, sleeping 5, 20, 45 and finally 245 ms
// between them; the eighth TryAgain reaches the caller.
template <typename Fn>
auto InTransaction(Connection& c, Fn&& fn) -> decltype(fn(std::declval<Transaction&>())) {
  for (int attempt = 1;; attempt++) {
    try {
      Transaction t(c);
      return fn(t);
    } catch (const TryAgain&) {
      if (attempt >= 8) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(5 * attempt * attempt));
    }
  }
}

}  // namespace exchange
