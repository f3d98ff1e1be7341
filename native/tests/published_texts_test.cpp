// The texts a reader outside the index's lock sees (textsAt): always those some writer
// published as it left, whole, while additions grow the store's buffers, removals mark
// candidates and compactions swap the store; and a buffer a growth leaves is kept while
// that reader may still read it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/add_candidates.hpp"
#include "core/candidate_removal.hpp"
#include "core/large_buffer.hpp"
#include "core/published_texts.hpp"
#include "core/shared_index.hpp"

namespace trovek {
namespace {

// Counts the live texts' bytes and order into one number.
uint64_t fingerprint(const std::vector<std::string>& texts) {
  uint64_t hash = 14695981039346656037ull;
  const auto mix = [&](unsigned char byte) { hash = (hash ^ byte) * 1099511628211ull; };
  for (const std::string& text : texts) {
    for (const char c : text) mix(static_cast<unsigned char>(c));
    mix('\n');
  }
  return hash ^ texts.size();
}

std::vector<std::string> published_live_texts(const SharedIndex& index) {
  return index.state.read_published([](const PublishedTexts& texts) {
    std::vector<std::string> live;
    for (size_t i = texts.next_live(0, texts.count); i < texts.count; i = texts.next_live(i + 1, texts.count)) {
      live.emplace_back(texts.text(i));
    }
    return live;
  });
}

CandidateBatch batch_of(const std::vector<std::string>& texts) {
  CandidateBatch batch;
  for (const std::string& text : texts) batch.add(text, "s");
  return batch;
}

TEST(WatchedBuffers, KeepsOnlyWatchedBuffersFreedInsideTheScope) {
  static int freed = 0;
  const WatchedBuffers::Free count_free = [](void*, size_t) noexcept { ++freed; };
  struct Case {
    bool watched;
    bool in_scope;
    bool kept;
  };
  for (const Case& c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
    freed = 0;
    WatchedBuffers buffers;
    int a = 0;
    int b = 0;
    buffers.watch({c.watched ? &a : nullptr, &b, nullptr});
    bool kept = false;
    if (c.in_scope) {
      KeepWatchedBuffers keep(buffers);
      kept = keep_if_watched(&a, 1, count_free);
    } else {
      kept = keep_if_watched(&a, 1, count_free);
    }
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(freed, 0);
    buffers.release();
    EXPECT_EQ(freed, c.kept ? 1 : 0);
    buffers.release();  // released once only
    EXPECT_EQ(freed, c.kept ? 1 : 0);
  }
}

TEST(WatchedBuffers, AGrownVectorsOldContentsStayReadableUntilRelease) {
  // Past the size that is mapped apart, so that a buffer freed too soon is unmapped and
  // reading it faults.
  LargeVector<uint64_t> words(kLargeBufferBytes / sizeof(uint64_t));
  for (size_t i = 0; i < words.size(); ++i) words[i] = i * 7;
  WatchedBuffers buffers;
  buffers.watch({words.data(), nullptr, nullptr});
  const uint64_t* old = words.data();
  {
    KeepWatchedBuffers keep(buffers);
    words.reserve(words.size() * 2);
  }
  ASSERT_NE(words.data(), old);
  for (size_t i = 0; i < words.size(); i += 4096) ASSERT_EQ(old[i], i * 7);
  buffers.release();
}

// What the reader sees once a writer leaves, by how it left.
TEST(PublishedTexts, AWriterPublishesWhatItLeavesAndAPoisonedIndexNothing) {
  struct Case {
    const char* name;
    bool change;  // appends before it leaves
    bool fail;    // leaves through an exception
    std::vector<std::string> seen;
  };
  const std::vector<Case> cases = {
      {"completed", true, false, {"before", "added"}},
      {"failed after a change", true, true, {}},
      {"failed before any change", false, true, {"before"}},
  };
  for (const Case& c : cases) {
    SharedIndex index;
    ASSERT_TRUE(add_candidates(index, batch_of({"before"})).ok());
    try {
      WriteAccess access(index);
      if (c.change) access.state().add("added", "s");
      EXPECT_EQ(published_live_texts(index), std::vector<std::string>{"before"}) << c.name << ": before it leaves";
      if (c.fail) throw std::runtime_error("fails");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(published_live_texts(index), c.seen) << c.name;
  }
}

// A reader thread reads the published texts over and over while the writer adds batches
// (growing every buffer, past the size that is unmapped when freed), removes (some
// removals compact) and adds removed texts again. Before each step the writer notes what
// the step will publish; every read must equal one of those, in order.
TEST(PublishedTexts, AReaderBesideEveryKindOfWriteSeesOnlyWholePublications) {
  SharedIndex index;
  std::vector<std::string> live;  // the writer's own list
  std::mutex history_lock;
  std::vector<uint64_t> history{fingerprint(live)};
  std::atomic<bool> done{false};
  std::atomic<size_t> reads{0};

  std::thread reader([&] {
    size_t at = 0;
    for (bool last = false; !last;) {
      last = done.load(std::memory_order_acquire);
      const uint64_t seen = fingerprint(published_live_texts(index));
      std::lock_guard<std::mutex> hold(history_lock);
      size_t found = at;
      while (found < history.size() && history[found] != seen) ++found;
      ASSERT_LT(found, history.size()) << "read " << reads.load() << " matches no publication from " << at << " on";
      at = found;
      reads.fetch_add(1, std::memory_order_relaxed);
    }
  });

  const auto step = [&](std::vector<std::string> after, auto&& write) {
    {
      std::lock_guard<std::mutex> hold(history_lock);
      history.push_back(fingerprint(after));
    }
    live = std::move(after);
    write();
  };
  size_t next = 0;
  const auto fresh = [&](size_t count) {
    std::vector<std::string> texts;
    for (size_t i = 0; i < count; ++i, ++next) texts.push_back("candidate_" + std::to_string(next * 7919 % 1000003));
    return texts;
  };
  for (const size_t count : {size_t{3}, size_t{2000}, size_t{60'000}, size_t{250'000}, size_t{400'000}}) {
    std::vector<std::string> added = fresh(count);
    std::vector<std::string> after = live;
    after.insert(after.end(), added.begin(), added.end());
    step(after, [&] { ASSERT_TRUE(add_candidates(index, batch_of(added)).ok()); });

    // Every 97th live text, which past 1/256 of the store compacts it; then a few of them again.
    std::vector<std::string> removed;
    std::vector<std::string> kept;
    for (size_t i = 0; i < live.size(); ++i) (i % 97 == 5 ? removed : kept).push_back(live[i]);
    step(kept, [&] { ASSERT_TRUE(remove_candidates(index, batch_of(removed)).ok()); });
    removed.resize(std::min<size_t>(removed.size(), 50));
    after = live;
    after.insert(after.end(), removed.begin(), removed.end());
    step(after, [&] { ASSERT_TRUE(add_candidates(index, batch_of(removed)).ok()); });
  }
  done.store(true, std::memory_order_release);
  reader.join();
  EXPECT_GT(reads.load(), size_t{1});
  EXPECT_EQ(published_live_texts(index), live);
  EXPECT_EQ(index.state.removed_count(), size_t{0});  // the last removal compacted
}

}  // namespace
}  // namespace trovek
