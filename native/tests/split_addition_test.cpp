// An addition split between workers leaves the store exactly as one call does.
#include "core/split_addition.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/add_candidates.hpp"

namespace trovek {
namespace {

// Texts with repeats in other cases, blanks, padding and non-ASCII keys, over several
// slices, with a few sources.
CandidateBatch make_batch(size_t count, uint32_t seed) {
  static const char* kParts[] = {"get", "Set", "ITEM", "_id", "Value", "straße", "ΟΔΟΣ", "\xE2\x84\xAA", "x", " ", "/"};
  std::mt19937 random(seed);
  CandidateBatch batch;
  for (size_t i = 0; i < count; ++i) {
    std::string text;
    const int parts = static_cast<int>(random() % 5);
    for (int p = 0; p < parts; ++p) text += kParts[random() % std::size(kParts)];
    if (random() % 4 == 0) text += std::to_string(random() % 5000);
    const uint32_t source = random() % 4;
    batch.add(text, source == 0 ? std::nullopt : std::optional<std::string_view>(source == 1 ? "a" : "b"));
  }
  return batch;
}

void expect_same_store(SharedIndex& got, SharedIndex& expected) {
  ReadAccess a(got);
  ReadAccess b(expected);
  const IndexState& x = a.state();
  const IndexState& y = b.state();
  ASSERT_EQ(x.size(), y.size());
  ASSERT_EQ(x.text_bytes(), y.text_bytes());
  for (size_t i = 0; i < x.size(); ++i) {
    ASSERT_EQ(x.text(i), y.text(i)) << i;
    ASSERT_EQ(x.source(i), y.source(i)) << i;
    ASSERT_EQ(std::memcmp(&x.haystacks().summaries[i], &y.haystacks().summaries[i], sizeof(CandidateSummary)), 0);
  }
  const size_t words = SignaturePlanes::words_for(x.size());
  EXPECT_EQ(std::vector<uint64_t>(x.haystacks().planes.words, x.haystacks().planes.words + words),
            std::vector<uint64_t>(y.haystacks().planes.words, y.haystacks().planes.words + words));
}

// Two batches into the same index: the second is deduplicated against the first.
TEST(SplitAddition, EveryWorkerCountAndOrderLeavesTheSingleCallStore) {
  const size_t count = 9 * kAdditionSliceCandidates + 123;
  for (size_t workers : {1, 2, 3, 5}) {
    for (bool on_threads : {false, true}) {
      auto expected = std::make_shared<SharedIndex>();
      auto index = std::make_shared<SharedIndex>();
      for (uint32_t seed : {1u, 2u}) {
        Result<uint32_t> single = add_candidates(*expected, make_batch(count, seed));
        ASSERT_TRUE(single.ok());
        SplitAddition split(index, make_batch(count, seed), workers);
        std::atomic<int> lasts{0};
        if (on_threads) {
          std::vector<std::thread> threads;
          for (size_t k = 0; k < workers; ++k) threads.emplace_back([&, k] { lasts += split.run_worker(k) ? 1 : 0; });
          for (std::thread& t : threads) t.join();
        } else {
          for (size_t k = workers; k-- > 0;) lasts += split.run_worker(k) ? 1 : 0;
        }
        EXPECT_EQ(lasts.load(), 1);
        ASSERT_TRUE(split.result().ok());
        EXPECT_EQ(split.result().value(), single.value()) << workers << " workers, seed " << seed;
        expect_same_store(*index, *expected);
      }
    }
  }
}

TEST(SplitAddition, AWorkerLeftOutLosesNothing) {
  auto expected = std::make_shared<SharedIndex>();
  ASSERT_TRUE(add_candidates(*expected, make_batch(50000, 3)).ok());
  auto index = std::make_shared<SharedIndex>();
  SplitAddition split(index, make_batch(50000, 3), 3);
  EXPECT_FALSE(split.fail_worker(2, ModuleError{kStatusGenericFailure, "not queued"}));
  EXPECT_FALSE(split.run_worker(0));
  EXPECT_TRUE(split.run_worker(1));
  ASSERT_TRUE(split.result().ok());
  expect_same_store(*index, *expected);
}

TEST(SplitAddition, CarriesFailuresLikeTheSingleCall) {
  auto index = std::make_shared<SharedIndex>();
  try {
    // A writer poisons the index when it fails after changing the store.
    WriteAccess access(*index);
    access.state().add("appended before the failure", "s");
    throw std::runtime_error("writer failed");
  } catch (const std::runtime_error&) {
  }
  SplitAddition poisoned(index, make_batch(50000, 4), 2);
  (void)poisoned.run_worker(0);
  EXPECT_TRUE(poisoned.run_worker(1));
  ASSERT_FALSE(poisoned.result().ok());
  EXPECT_EQ(poisoned.result().error().message, kPoisonedMessage);
  // Helpers that wait for the appender to free a buffer stop when it gives up (the batch
  // has more slices than the four workers have buffers).
  SplitAddition waiting(index, make_batch(60 * kAdditionSliceCandidates, 4), 4);
  std::vector<std::thread> threads;
  for (size_t k = 0; k < 4; ++k) threads.emplace_back([&, k] { (void)waiting.run_worker(k); });
  for (std::thread& t : threads) t.join();
  ASSERT_FALSE(waiting.result().ok());

  // A failure reported for a helper leaves the appender's answer (an escape from the
  // appender itself is the poisoning test of the add-on's fault build).
  SplitAddition helped(std::make_shared<SharedIndex>(), make_batch(50000, 5), 2);
  EXPECT_FALSE(helped.run_worker(1));
  EXPECT_TRUE(helped.fail_worker(0, ModuleError{kStatusGenericFailure, "escaped"}));
  ASSERT_TRUE(helped.result().ok());
  EXPECT_GT(helped.result().value(), 0u);
}

TEST(SplitAddition, WorkersFollowTheBatchSize) {
  EXPECT_EQ(SplitAddition::workers_for(0, 4), 1u);
  EXPECT_EQ(SplitAddition::workers_for(SplitAddition::kMinWorkerCandidates * 2, 4), 2u);
  EXPECT_EQ(SplitAddition::workers_for(SplitAddition::kMinWorkerCandidates * 100, 4), 4u);
  EXPECT_EQ(SplitAddition::workers_for(SplitAddition::kMinWorkerCandidates * 100, 1), 1u);
}

}  // namespace
}  // namespace trovek
