// The record that the last large query on an index left (see RefinementRecord in the
// matcher), for the next query whose needle extends its needle: as a person types, each
// keystroke's query reads what the one before learned. One record per index, two bytes per
// candidate, replaced by each query that records; a record made over fewer candidates
// than the index now holds is not read, so any addition leaves it unused. Writing one
// costs a pass over two bytes per candidate, so a query records only while someone is
// typing: when its needle extends the needle of the query before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "trovek/matcher.hpp"

namespace trovek {

class RefinementStore {
 public:
  // Indexes below this many candidates answer fast enough without; a record costs about
  // a candidate's read per candidate, repaid only over many.
  static constexpr size_t kMinCandidates = 50'000;

  struct Record {
    std::string needle;
    MatcherOptions options;
    size_t count;  // the candidates it covers, the first `count` of the index
    std::unique_ptr<uint16_t[]> ceilings;
    // The candidates its searches kept (list positions, ascending), the best few: scored
    // again with the next needle, they give that query's shared bar real entries before
    // its first slice.
    std::vector<uint32_t> kept;
  };

  // A new record's room, for a query over `count` candidates (the caller decides whether
  // to record at all): the room of a record replaced before when it is large enough, since
  // fresh pages cost the kernel more than the query takes to fill them.
  std::shared_ptr<Record> make_record(std::string needle, const MatcherOptions& options, size_t count) {
    std::unique_ptr<uint16_t[]> room;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (spare_count_ >= count) room = std::move(spare_);
      spare_count_ = 0;
    }
    if (room == nullptr) room = std::make_unique_for_overwrite<uint16_t[]>(count);
    return std::make_shared<Record>(Record{std::move(needle), options, count, std::move(room), {}});
  }

  // What a query on `count` candidates starts from: the latest record if it covers exactly
  // them (else null), and whether to record, since the needle asked before extends to this
  // one. Notes the needle for the next query.
  std::shared_ptr<const Record> begin_query(std::string_view needle, size_t count, bool* record) {
    std::lock_guard<std::mutex> hold(mutex_);
    *record = needle.size() > last_needle_.size() && needle.substr(0, last_needle_.size()) == last_needle_ &&
              !last_needle_.empty();
    last_needle_.assign(needle);
    return latest_ != nullptr && latest_->count == count ? latest_ : nullptr;
  }

  // Drops the latest record: the candidates it was made over changed (a removal). Its
  // room is kept as publish() keeps a replaced one's.
  void retire() {
    std::lock_guard<std::mutex> hold(mutex_);
    std::shared_ptr<Record> retired = std::move(latest_);
    if (retired != nullptr && retired.use_count() == 1) {
      spare_ = std::move(retired->ceilings);
      spare_count_ = retired->count;
    }
  }

  // Makes a complete record the latest. Queries running at once may publish in any order:
  // each record holds for its own needle.
  // The replaced record's room is kept for the next record when no query reads it any
  // more (queries take records only here, under the lock).
  void publish(std::shared_ptr<Record> record) {
    std::shared_ptr<Record> replaced;
    std::lock_guard<std::mutex> hold(mutex_);
    replaced = std::exchange(latest_, std::move(record));
    if (replaced != nullptr && replaced.use_count() == 1) {
      spare_ = std::move(replaced->ceilings);
      spare_count_ = replaced->count;
    }
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<Record> latest_;
  std::unique_ptr<uint16_t[]> spare_;  // room of a replaced record, for `spare_count_` candidates
  size_t spare_count_ = 0;
  std::string last_needle_;  // of the last query that began, recorded or not
};

}  // namespace trovek
