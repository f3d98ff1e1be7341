// A query split between workers answers exactly as one call over the whole index.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/add_candidates.hpp"
#include "core/query.hpp"
#include "core/split_query.hpp"
#include "core/unicode/unicode.hpp"

namespace trovek {
namespace {

// Identifier-like texts from few syllables, so that many share scores.
SharedIndexPtr make_index(size_t count) {
  static const char* kParts[] = {"get", "Set", "item", "_id", "Value", "map", "Fb", "foo", "bar", "x", "2"};
  // The fixed seed makes every run build the same texts, so two calls with the same count fill
  // equal indexes and a failure can be reproduced.
  std::mt19937 random(7);
  CandidateBatch batch;
  for (size_t i = 0; i < count; ++i) {
    std::string text;
    const int parts = 1 + static_cast<int>(random() % 4);
    for (int p = 0; p < parts; ++p) text += kParts[random() % std::size(kParts)];
    // A text has one to four syllables and a number from 0 to 49. About a quarter have a single
    // syllable, which leaves at most 11 * 50 = 550 different ones, so 20000 draws repeat whole
    // texts as well as scores.
    text += std::to_string(random() % 50);
    batch.add(text, i % 3 == 0 ? "a" : "b");
  }
  auto index = std::make_shared<SharedIndex>();
  // An ASSERT macro returns without a value and would not compile in a function that returns one,
  // so this check only records the failure.
  EXPECT_TRUE(add_candidates(*index, batch).ok());
  return index;
}

// No syllable holds a z, so "zzz" asks for letters that are in no text. The padded "  fb  " checks
// that trimming happens on every path.
const std::vector<std::string> kQueries = {"g", "gi", "fb", "setv", "item_id", "mapx2", "Fb", "foo", "zzz", "  fb  "};

// The single call keeps only the best `limit` entries while it walks the candidates;
// its answer must be the full ordered answer cut to `limit`.
TEST(SplitQuery, TheSingleCallIsTheFullAnswerCut) {
  SharedIndexPtr index = make_index(20000);
  for (const std::string& query : kQueries) {
    // match_list is called directly here, so the needle is trimmed by hand, while run_query below
    // gets the query as it is.
    const std::string_view needle = unicode::trim_white_space(query);
    std::vector<QueryMatch> full;
    {
      // The inner block ends this read access before run_query opens the same index. The texts and
      // sources are copied into strings while the access is held.
      ReadAccess access(*index);
      auto entries = search::match_list(needle, access.state().haystacks(), query_options());
      ASSERT_TRUE(entries.ok());
      for (const MatchEntry& e : entries.value()) {
        full.push_back(
            {std::string(access.state().text(e.index)), std::string(access.state().source(e.index)), e.score, e.exact});
      }
    }
    // 4294967295 is the largest uint32_t and exceeds the 20000 candidates, so it stands for no cut
    // at all. Taking the minimum as size_t keeps the end iterator within the full answer.
    for (uint32_t limit : {1u, 2u, 20u, 1000u, 4294967295u}) {
      Result<std::vector<QueryMatch>> single = run_query(*index, query, limit);
      ASSERT_TRUE(single.ok());
      const std::vector<QueryMatch> expected(full.begin(), full.begin() + std::min<size_t>(limit, full.size()));
      EXPECT_EQ(single.value(), expected) << query << " limit " << limit;
    }
  }
}

TEST(SplitQuery, EveryWorkerCountGivesTheSingleCallAnswer) {
  SharedIndexPtr index = make_index(20000);
  for (const std::string& query : kQueries) {
    for (uint32_t limit : {1u, 20u, 1000u, 4294967295u}) {
      Result<std::vector<QueryMatch>> single = run_query(*index, query, limit);
      ASSERT_TRUE(single.ok());
      for (size_t workers : {1, 2, 3, 5, 8}) {
        SplitQuery split(index, query, limit, workers);
        // Workers run one after another here, so the value left after the loop is that of the
        // final call, which must report that it was the last to finish.
        bool last = false;
        for (size_t k = 0; k < workers; ++k) last = split.run_worker(k);
        ASSERT_TRUE(last);
        ASSERT_TRUE(split.result().ok());
        EXPECT_EQ(split.result().value(), single.value()) << query << " limit " << limit << " workers " << workers;
      }
    }
  }
}

// Workers that pause after every piece, with additions between their runs that move the
// store's texts, answer as one call over the candidates of their start.
TEST(SplitQuery, WorkersThatPauseAnswerAsOneCall) {
  using Progress = SplitQuery::Progress;
  for (const std::string& query : kQueries) {
    for (uint32_t limit : {1u, 20u, 4294967295u}) {
      for (size_t workers : {1, 3}) {
        // The additions below change the index, so each case starts from a new one, and the
        // expected answer is taken before the first addition.
        SharedIndexPtr index = make_index(20000);
        Result<std::vector<QueryMatch>> single = run_query(*index, query, limit);
        ASSERT_TRUE(single.ok());
        SplitQuery split(index, query, limit, workers);
        std::vector<bool> finished(workers, false);
        size_t runs = 0;
        size_t lasts = 0;
        // Each round gives every unfinished worker one run and then adds a candidate, so the store
        // changes between the pieces of the same worker.
        for (size_t left = workers; left > 0;) {
          for (size_t k = 0; k < workers; ++k) {
            if (finished[k]) continue;
            // The smallest time point is a deadline that has already passed, so a run ends at its
            // first chance to pause.
            const Progress progress = split.run_worker_until(k, std::chrono::steady_clock::time_point::min());
            ++runs;
            if (progress == Progress::kPaused) continue;
            finished[k] = true;
            --left;
            lasts += progress == Progress::kFinishedLast;
          }
          CandidateBatch more;
          // The added text contains "fb", so a worker that looked past the candidates of its start
          // would bring extra entries into the unlimited answer for that query.
          more.add("fb moved " + std::to_string(runs), std::nullopt);
          ASSERT_TRUE(add_candidates(*index, more).ok());
        }
        EXPECT_EQ(lasts, 1u);
        // With three workers this asks for at least seven runs, so at least one worker paused
        // twice or more.
        EXPECT_GT(runs, 2 * workers) << "the workers paused too seldom";
        ASSERT_TRUE(split.result().ok());
        EXPECT_EQ(split.result().value(), single.value()) << query << " limit " << limit << " workers " << workers;
      }
    }
  }
}

TEST(SplitQuery, OnlyLongWorkRunsInPieces) {
  // Both arguments count: 1 << 20 gives false with 3 but true with 511, and 100 << 20 gives false
  // with 0 but true with 1.
  EXPECT_FALSE(SplitQuery::may_run_long(1 << 20, 3));
  EXPECT_FALSE(SplitQuery::may_run_long(100 << 20, 0));
  EXPECT_TRUE(SplitQuery::may_run_long(1 << 20, 511));
  EXPECT_TRUE(SplitQuery::may_run_long(100 << 20, 1));
}

TEST(SplitQuery, WorkersOnThreadsGiveTheSameAnswer) {
  SharedIndexPtr index = make_index(50000);
  for (const std::string& query : kQueries) {
    Result<std::vector<QueryMatch>> single = run_query(*index, query, 50);
    ASSERT_TRUE(single.ok());
    SplitQuery split(index, query, 50, 4);
    std::vector<std::thread> threads;
    std::atomic<int> lasts{0};
    // The threads start with worker 3 and end with worker 0, so nothing may depend on worker 0
    // coming first. k is captured by value because the loop changes it while threads run.
    for (size_t k = 4; k-- > 0;) threads.emplace_back([&, k] { lasts += split.run_worker(k) ? 1 : 0; });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(lasts.load(), 1);
    ASSERT_TRUE(split.result().ok());
    EXPECT_EQ(split.result().value(), single.value()) << query;
  }
}

TEST(SplitQuery, CarriesFailuresLikeTheSingleCall) {
  SharedIndexPtr index = make_index(1000);
  const std::string long_query(3276, 'a');
  SplitQuery refused(index, long_query, 10, 3);
  for (size_t k = 0; k < 3; ++k) (void)refused.run_worker(k);
  ASSERT_FALSE(refused.result().ok());
  // The expected message comes from run_query itself, so the test holds the two paths together
  // without fixing the wording.
  EXPECT_EQ(refused.result().error().message, run_query(*index, long_query, 10).error().message);

  SplitQuery failed(index, "fb", 10, 2);
  (void)failed.run_worker(0);
  // fail_worker takes the place of the run of worker 1. It counts as finishing, so it returns true
  // as the last one, and its error becomes the result although worker 0 has already run.
  EXPECT_TRUE(failed.fail_worker(1, ModuleError{kStatusGenericFailure, "escaped"}));
  ASSERT_FALSE(failed.result().ok());
  EXPECT_EQ(failed.result().error().message, "escaped");
}

TEST(SplitQuery, APoisonedIndexRejectsEveryWorker) {
  SharedIndexPtr index = make_index(1000);
  try {
    // A writer poisons the index when it fails after changing the store.
    WriteAccess access(*index);
    access.state().add("appended before the failure", "s");
    // The exception unwinds through the scope of the write access, after the store has been
    // changed.
    throw std::runtime_error("writer failed");
  } catch (const std::runtime_error&) {
  }
  SplitQuery split(index, "fb", 10, 3);
  for (size_t k = 0; k < 3; ++k) (void)split.run_worker(k);
  ASSERT_FALSE(split.result().ok());
  EXPECT_EQ(split.result().error().message, "trovek index lock poisoned");
  // No lock is taken for an empty needle, as in the single call.
  SplitQuery blank(index, " \t", 10, 2);
  (void)blank.run_worker(0);
  // This is the same poisoned index, yet the blank query succeeds with an empty answer, and its
  // second worker still reports that it was the last.
  EXPECT_TRUE(blank.run_worker(1));
  ASSERT_TRUE(blank.result().ok());
  EXPECT_TRUE(blank.result().value().empty());
}

TEST(SplitQuery, WorkersAndSlicesFollowTheTextBytes) {
  // The count is at least one even for no bytes, grows with the bytes, and stops at the number
  // given as the second argument.
  EXPECT_EQ(SplitQuery::workers_for(0, 4), 1u);
  EXPECT_EQ(SplitQuery::workers_for(SplitQuery::kMinWorkerBytes * 2, 4), 2u);
  EXPECT_EQ(SplitQuery::workers_for(SplitQuery::kMinWorkerBytes * 100, 4), 4u);
  EXPECT_EQ(SplitQuery::workers_for(SplitQuery::kMinWorkerBytes * 100, 1), 1u);
  EXPECT_EQ(SplitQuery::slices_for(0, 1), 1u);
  EXPECT_EQ(SplitQuery::slices_for(SplitQuery::kMinSliceBytes * 3, 2), 3u);
  // The bytes decide the number of slices until the cap, which grows with the workers.
  EXPECT_EQ(SplitQuery::slices_for(SplitQuery::kMinSliceBytes * 1000, 4), 4 * SplitQuery::kSlicesPerWorker);
}

}  // namespace
}  // namespace trovek
