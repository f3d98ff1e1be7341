// The pruning policy: when a search for the best few reads a tail's bytes for its bound
// before it scores the tail. Reading costs a pass over the tail's bytes, repaid only when it saves enough
// scoring, which grows with needle length times tail blocks. So it runs on a credit
// counted in tail bytes: each read costs its length, each skip earns the scoring it saved,
// and the tails scored unread earn a little back, so that reading is tried again as the
// threshold rises. (The bounds that cost less, from a haystack's length, summary, planes
// and first byte, are always tried: see the driver.)
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace trovek::search {

class TailReadingPolicy {
 public:
  explicit TailReadingPolicy(size_t needle_len) : needle_len_(needle_len) {}

  // Whether to read a tail this long now; a read is paid for at once.
  bool reads(size_t tail_length) {
    if (credit_ <= 0) {
      credit_ += static_cast<int64_t>(tail_length / kUnreadShare) + 1;
      return false;
    }
    credit_ -= static_cast<int64_t>(tail_length);
    return true;
  }
  // The tail read last was skipped: it earns the scoring it saved.
  void skipped(size_t tail_length) {
    const size_t blocks = (tail_length + 15) / 16;
    credit_ = std::min(credit_ + kScoringFixed + kScoringPerRowBlock * static_cast<int64_t>(needle_len_ * blocks),
                       kMaxCredit);
  }

 private:
  // What a scoring costs, in bytes read by the bound: a fixed part for the call and the
  // alignment walk, and a part per needle byte and 16-byte block (chosen by measuring
  // the corpora's queries).
  static constexpr int64_t kScoringFixed = 20;
  static constexpr int64_t kScoringPerRowBlock = 4;
  static constexpr int64_t kMaxCredit = 16384;
  static constexpr size_t kUnreadShare = 16;

  size_t needle_len_;
  int64_t credit_ = kMaxCredit / 4;
};

}  // namespace trovek::search
