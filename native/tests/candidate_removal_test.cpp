// Removal from the store: the key set forgets a key with its probe run intact, removed
// candidates leave the live runs and come back (at the end) when added again, and a
// compaction keeps every live candidate's text, source, tables and key.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/add_candidates.hpp"
#include "core/candidate_removal.hpp"
#include "core/index_state.hpp"
#include "core/key_set.hpp"
#include "core/query.hpp"
#include "core/split_query.hpp"
#include "core/unicode/unicode.hpp"

namespace trovek {
namespace {

// A key set with few distinct hashes, so probe runs collide, grow long and wrap around the
// table's end; erased keys must never hide the keys behind them.
TEST(KeySetErase, KeepsEveryOtherKeyReachableAgainstAMap) {
  for (const uint32_t hashes : {1u, 3u, 17u, 1000u}) {
    std::mt19937 random(hashes);
    KeySet keys;
    std::map<uint32_t, uint32_t> oracle;  // id -> hash
    uint32_t next_id = 0;
    for (int step = 0; step < 4000; ++step) {
      if (oracle.empty() || random() % 3 != 0) {
        // High hashes too, whose home slots lie near the table's end.
        const uint32_t hash = (random() % hashes) * 0x9E3779B1u;
        keys.insert(next_id, hash);
        oracle[next_id++] = hash;
      } else {
        auto victim = oracle.begin();
        std::advance(victim, random() % oracle.size());
        const uint32_t id = victim->first;
        EXPECT_EQ(keys.erase(victim->second, [&](uint32_t candidate) { return candidate == id; }), id);
        oracle.erase(victim);
        EXPECT_EQ(keys.erase(0x12345u, [&](uint32_t candidate) { return candidate == id; }), UINT32_MAX);
      }
      ASSERT_EQ(keys.size(), oracle.size());
    }
    for (uint32_t id = 0; id < next_id; ++id) {
      const auto found = oracle.find(id);
      const uint32_t hash = found == oracle.end() ? (id % hashes) * 0x9E3779B1u : found->second;
      EXPECT_EQ(keys.contains(hash, [&](uint32_t candidate) { return candidate == id; }), found != oracle.end())
          << "hashes " << hashes << " id " << id;
    }
  }
}

std::vector<std::string> live_texts(const IndexState& state) {
  std::vector<std::string> texts;
  for (size_t i = state.next_live(0, state.size()); i < state.size(); i = state.next_live(i + 1, state.size())) {
    texts.emplace_back(state.text(i));
  }
  return texts;
}

TEST(IndexStateRemoval, RemovesByKeyAndAddsBackAtTheEnd) {
  struct Case {
    std::vector<std::string> added;
    std::vector<std::string> removed;
    size_t count;
    std::vector<std::string> left;
  };
  const std::vector<Case> cases = {
      {{"Foo", "bar", "baz"}, {"  FOO\t"}, 1, {"bar", "baz"}},
      {{"Foo", "bar"}, {"foo", "FOO", "nope", ""}, 1, {"bar"}},
      {{"ΟΔΟΣ", "x"}, {"οδος"}, 1, {"x"}},  // the key is the lower-cased text, final sigma and all
      {{"straße", "STRASSE"}, {"strasse"}, 1, {"straße"}},
      {{"a", "b", "c"}, {"c", "a", "b"}, 3, {}},
  };
  for (const Case& c : cases) {
    IndexState state;
    for (const std::string& text : c.added) state.add(text, "s");
    size_t count = 0;
    for (const std::string& text : c.removed) count += state.remove(text) ? 1 : 0;
    EXPECT_EQ(count, c.count) << c.added.front();
    EXPECT_EQ(live_texts(state), c.left) << c.added.front();
    EXPECT_EQ(state.live_count(), c.left.size());
    // Added back: the text comes back as given now, at the end.
    for (const std::string& text : c.removed) {
      if (!text.empty() && text != "nope" && state.add(text, "again")) {
        EXPECT_EQ(live_texts(state).back(), unicode::trim_white_space(text));
        break;
      }
    }
  }
}

TEST(IndexStateRemoval, LinesAddedAsGivenStay) {
  IndexState state;
  std::string scratch;
  const PreparedCandidate line = prepare_candidate("same", scratch);
  state.add_as_given(line, "lines");
  state.add("same", "keyed");  // a keyed twin: lines take no key, so it is added
  ASSERT_EQ(state.size(), 2u);
  EXPECT_TRUE(state.remove("SAME"));
  EXPECT_FALSE(state.remove("same"));
  EXPECT_EQ(live_texts(state), std::vector<std::string>{"same"});
  EXPECT_EQ(state.source(state.next_live(0, 2)), "lines");
}

// Random additions and removals, compacted now and then, against a list kept by hand:
// the live texts in order, their sources, their tables, and that each key is found again.
TEST(IndexStateRemoval, CompactionKeepsTheLiveCandidatesAgainstAList) {
  for (const bool tables : {true, false}) {
    std::mt19937 random(tables ? 5 : 6);
    IndexState state;
    if (!tables) state.drop_tables();
    std::vector<std::pair<std::string, std::string>> oracle;  // text, source
    int next = 0;
    for (int round = 0; round < 30; ++round) {
      for (int k = random() % 300; k > 0; --k) {
        std::string text = "item" + std::to_string(next++ % 700) + (random() % 2 ? "Ab" : "ab");
        std::string lowered;
        unicode::append_lower_case(text, lowered);
        const bool known = std::any_of(oracle.begin(), oracle.end(), [&](const auto& entry) {
          std::string key;
          unicode::append_lower_case(entry.first, key);
          return key == lowered;
        });
        const std::string source = "s" + std::to_string(round % 3);
        EXPECT_EQ(state.add(text, source), !known);
        if (!known) oracle.emplace_back(text, source);
      }
      for (int k = random() % 200; k > 0 && !oracle.empty(); --k) {
        const size_t victim = random() % oracle.size();
        EXPECT_TRUE(state.remove(oracle[victim].first));
        oracle.erase(oracle.begin() + static_cast<std::ptrdiff_t>(victim));
      }
      const uint64_t generation = state.removal_generation();
      if (round % 4 == 3) {
        state.compact();
        EXPECT_EQ(state.removed_count(), 0u);
        EXPECT_EQ(state.size(), oracle.size());
        EXPECT_GT(state.removal_generation(), generation);
      }
      std::vector<std::pair<std::string, std::string>> stored;
      const PackedHaystacks packed = state.haystacks();
      for (size_t i = state.next_live(0, state.size()); i < state.size(); i = state.next_live(i + 1, state.size())) {
        stored.emplace_back(std::string(state.text(i)), std::string(state.source(i)));
        if (tables) {
          EXPECT_EQ(packed.summaries[i], candidate_summary(state.text(i))) << i;
        }
      }
      ASSERT_EQ(stored, oracle) << "round " << round;
      // Every live key is still known: adding any of them again adds nothing.
      for (const auto& [text, source] : oracle) EXPECT_FALSE(state.add(text, "x")) << text;
    }
  }
}

TEST(CandidateRemoval, CompactsPastItsShareAndRetiresTheRecord) {
  SharedIndex index;
  {
    WriteAccess access(index);
    for (int i = 0; i < 2000; ++i) access.state().add("candidate" + std::to_string(i), "s");
  }
  MatcherOptions options;
  index.refinement.publish(index.refinement.make_record("cand", options, 2000));
  bool record = false;
  ASSERT_NE(index.refinement.begin_query("candi", 2000, &record), nullptr);
  CandidateBatch few;
  few.add("candidate7", std::nullopt);
  few.add("CANDIDATE8 ", std::nullopt);
  few.add("not there", std::nullopt);
  ASSERT_EQ(remove_candidates(index, few).value(), 2u);
  EXPECT_EQ(index.refinement.begin_query("candid", 2000, &record), nullptr);
  EXPECT_EQ(index.state.published_count(), 1998u);
  {
    ReadAccess access(index);
    EXPECT_EQ(access.state().removed_count(), 2u);  // below the share: waiting
    EXPECT_EQ(access.state().size(), 2000u);
  }
  CandidateBatch many;
  for (size_t i = 0; i < 2000 / kCompactionShare + 1; ++i)
    many.add("candidate" + std::to_string(100 + i), std::nullopt);
  ASSERT_EQ(remove_candidates(index, many).value(), many.size());
  ReadAccess access(index);
  EXPECT_EQ(access.state().removed_count(), 0u);
  EXPECT_EQ(access.state().size(), 1998u - many.size());
  EXPECT_EQ(index.state.published_count(), access.state().size());
}

}  // namespace
}  // namespace trovek

namespace trovek {
namespace {

// Many removals from a large key set, every one found: a probe run closed up over an
// erased key must keep the keys behind it where a probe finds them.
TEST(IndexStateRemoval, FindsEveryKeyOfManyRemovals) {
  IndexState state;
  constexpr int kCount = 60000;
  for (int i = 0; i < kCount; ++i) ASSERT_TRUE(state.add("name" + std::to_string(i), "s"));
  std::vector<bool> gone(kCount, false);
  for (const int step : {1200, 500, 10, 3}) {
    for (int i = step / 2; i < kCount; i += step) {
      if (gone[i]) continue;
      ASSERT_TRUE(state.remove("NAME" + std::to_string(i))) << "step " << step << " name" << i;
      gone[i] = true;
    }
  }
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(state.add("name" + std::to_string(i), "t"), gone[i]) << i;
}

}  // namespace
}  // namespace trovek

namespace trovek {
namespace {

// A split query whose workers pause after every piece, with a removal (and, once, a
// compaction) between two of their runs: it answers as one call over the store as the
// removal left it, never with a removed candidate or one counted twice; and a query over
// the removed store, split or not, answers as one over a store that never held them.
TEST(SplitQueryRemoval, AnswersOnTheStoreTheRemovalLeft) {
  using Progress = SplitQuery::Progress;
  static const char* kParts[] = {"get", "Set", "item", "_id", "Value", "map", "Fb", "foo", "bar", "x", "2"};
  std::mt19937 random(3);
  std::vector<std::string> texts;
  for (size_t i = 0; i < 20000; ++i) {
    std::string text;
    for (int p = 1 + static_cast<int>(random() % 4); p > 0; --p) text += kParts[random() % std::size(kParts)];
    texts.push_back(text + std::to_string(i));
  }
  const auto index_of = [](const std::vector<std::string>& list) {
    CandidateBatch batch;
    for (const std::string& text : list) batch.add(text, std::nullopt);
    auto index = std::make_shared<SharedIndex>();
    EXPECT_TRUE(add_candidates(*index, batch).ok());
    return index;
  };
  for (const size_t removed_count : {size_t{10}, size_t{4000}}) {  // below and above the compaction share
    std::vector<std::string> kept;
    CandidateBatch removal;
    for (size_t i = 0; i < texts.size(); ++i) {
      if (i % (texts.size() / removed_count) == 1) {
        removal.add(texts[i], std::nullopt);
      } else {
        kept.push_back(texts[i]);
      }
    }
    SharedIndexPtr never_held = index_of(kept);
    for (const char* query : {"gi", "fb", "setv", "item_id"}) {
      for (const size_t workers : {size_t{1}, size_t{3}}) {
        SharedIndexPtr index = index_of(texts);
        SplitQuery split(index, query, 20, workers);
        std::vector<bool> finished(workers, false);
        bool removed = false;
        for (size_t left = workers; left > 0;) {
          for (size_t k = 0; k < workers; ++k) {
            if (finished[k]) continue;
            if (split.run_worker_until(k, std::chrono::steady_clock::time_point::min()) == Progress::kPaused) continue;
            finished[k] = true;
            --left;
          }
          if (!removed) {
            ASSERT_EQ(remove_candidates(*index, removal).value(), removal.size());
            removed = true;
          }
        }
        const auto expected = run_query(*never_held, query, 20);
        ASSERT_TRUE(split.result().ok());
        EXPECT_EQ(split.result().value(), expected.value()) << query << " removed " << removed_count;
        EXPECT_EQ(run_query(*index, query, 20).value(), expected.value()) << query;
        SplitQuery after(index, query, 20, workers);
        for (size_t k = 0; k < workers; ++k) after.run_worker(k);
        EXPECT_EQ(after.result().value(), expected.value()) << query;
      }
    }
  }
}

}  // namespace
}  // namespace trovek

namespace trovek {
namespace {

// A copy made before a later write is refused: adopting it would drop that write.
TEST(IndexStateRemoval, AdoptsOnlyACopyOfTheStoreAsItIs) {
  IndexState state;
  for (const char* text : {"a", "b", "c", "d"}) state.add(text, "s");
  ASSERT_TRUE(state.remove("b"));
  IndexState::Compacted stale = state.compacted();
  ASSERT_TRUE(state.add("e", "s"));
  state.adopt(std::move(stale));
  EXPECT_EQ(state.removed_count(), 1u);
  EXPECT_EQ(live_texts(state), (std::vector<std::string>{"a", "c", "d", "e"}));
  const uint64_t generation = state.removal_generation();
  state.adopt(state.compacted());
  EXPECT_EQ(state.removed_count(), 0u);
  EXPECT_EQ(state.size(), 4u);
  EXPECT_GT(state.removal_generation(), generation);
  EXPECT_EQ(live_texts(state), (std::vector<std::string>{"a", "c", "d", "e"}));
  EXPECT_FALSE(state.add("E", "s"));  // the keys followed their candidates
  EXPECT_TRUE(state.add("b", "s"));
}

}  // namespace
}  // namespace trovek
