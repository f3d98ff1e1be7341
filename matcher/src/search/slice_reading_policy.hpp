// The pruning policy: when a search for the best few reads a slice's bytes for its bound
// before it scores the slice. Reading costs a pass over the slice's bytes, repaid only when it saves enough
// scoring, which grows with needle length times slice blocks. So it runs on a credit
// counted in slice bytes: each read costs its length, each skip earns the scoring it saved,
// and the slices scored unread earn a little back, so that reading is tried again as the
// threshold rises. (The bounds that cost less, from a haystack's length, summary, planes
// and first byte, are always tried: see the driver.)
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace trovek::one_shot {

class SliceReadingPolicy {
 public:
  explicit SliceReadingPolicy(size_t needle_len) : needle_len_(needle_len) {}

  // Whether to read a slice this long now; a read is paid for at once.
  bool reads(size_t slice_length) {
    if (credit_ <= 0) {
      credit_ += static_cast<int64_t>(slice_length / kUnreadShare) + 1;
      return false;
    }
    credit_ -= static_cast<int64_t>(slice_length);
    return true;
  }
  // The slice read last was skipped: it earns the scoring it saved.
  void skipped(size_t slice_length) {
    const size_t blocks = (slice_length + 15) / 16;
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

}  // namespace trovek::one_shot
