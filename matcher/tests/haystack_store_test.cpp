// The store a search reads: texts end to end, and each haystack's tables where the search
// looks for them (its summary, and its signature, chunk starts, word starts and short
// length in the planes).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plane_bits.hpp"
#include "trovek/haystack_store.hpp"

namespace trovek {
namespace {

using testing_planes::plane_bit;

// Every plane bit of haystack i, from what the store was given.
void expect_tables_of(const PackedHaystacks& packed, size_t i, std::string_view text) {
  SCOPED_TRACE(testing::Message() << "haystack " << i << " " << testing::PrintToString(std::string(text)));
  const CandidateSummary summary = candidate_summary(text);
  EXPECT_EQ(packed.summaries[i], summary);
  const uint64_t signature = byte_signature(text);
  for (size_t b = 0; b < 64; ++b) EXPECT_EQ(plane_bit(packed, b, i), ((signature >> b) & 1) != 0) << "bit " << b;
  // Empty and long haystacks have no summary: every start may hold anything.
  const bool summarized = !text.empty() && text.size() <= 512;
  for (size_t b = 0; b < 32; ++b) {
    EXPECT_EQ(plane_bit(packed, SignaturePlanes::kChunkStartPlane + b, i),
              !summarized || ((summary.chunk_starts >> b) & 1) != 0);
    EXPECT_EQ(plane_bit(packed, SignaturePlanes::kWordStartPlane + b, i),
              !summarized || (((summary.after_delimiter | summary.humps) >> b) & 1) != 0);
  }
  for (size_t n = 1; n <= SignaturePlanes::kMaxPlaneLength; ++n) {
    EXPECT_EQ(plane_bit(packed, SignaturePlanes::kLengthPlane + n, i), text.size() == n) << "length " << n;
  }
}

TEST(HaystackStore, KeepsTextsEndToEndAndEachOnesTables) {
  std::vector<std::string> texts = {"ab", "", "fooBar", "x/y_z", std::string(600, 'q') + "Z", "\xC3\xA9t\xC3\xA9"};
  // Past one tile of planes, so that the second tile's words are where they belong.
  for (int i = 0; i < 2100; ++i) texts.push_back("name" + std::to_string(i * 7919));
  for (bool tables : {true, false}) {
    SCOPED_TRACE(tables ? "with tables" : "without tables");
    const HaystackStore<> store = pack_haystacks(texts, tables);
    const PackedHaystacks packed = store.view();
    ASSERT_EQ(packed.count, texts.size());
    EXPECT_EQ(store.has_tables(), tables);
    EXPECT_EQ(packed.summaries != nullptr, tables);
    EXPECT_EQ(packed.planes.words != nullptr, tables);
    size_t end = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
      end += texts[i].size();
      EXPECT_EQ(packed.ends[i], end);
      EXPECT_EQ(packed[i], texts[i]);
      EXPECT_EQ(store.text(i), texts[i]);
      if (tables && (i < 6 || i % 500 == 0 || i + 1 == texts.size())) expect_tables_of(packed, i, texts[i]);
    }
    EXPECT_EQ(store.text_bytes(), end);
    EXPECT_EQ(store.view(3).count, 3u);
  }
}

// What reserve_more() made room for is appended without moving a buffer: an index relies
// on it so that a failed allocation never leaves a haystack half added.
TEST(HaystackStore, AppendsWithoutAllocatingIntoReservedRoom) {
  for (bool tables : {true, false}) {
    HaystackStore<> store(tables);
    store.append("first");
    store.reserve_more(3000, 3000 * 6);
    const size_t room = store.memory_bytes();
    const PackedHaystacks before = store.view();
    for (int i = 0; i < 3000; ++i) store.append("abcdef", byte_signature("abcdef"), candidate_summary("abcdef"));
    const PackedHaystacks after = store.view();
    EXPECT_EQ(store.memory_bytes(), room) << tables;
    EXPECT_EQ(after.bytes, before.bytes);
    EXPECT_EQ(after.ends, before.ends);
    EXPECT_EQ(after.planes.words, before.planes.words);
    EXPECT_EQ(after.summaries, before.summaries);
  }
}

// A store told to write planes only from some size writes none below it and, once an
// addition takes it there, the same planes as a store that wrote them from the start,
// whether it gets there one haystack at a time or in one batch that crosses the mark.
TEST(HaystackStore, WritesPlanesOnlyFromTheSizeAskedAndThenTheSameOnes) {
  std::vector<std::string> texts = {"", "fooBar", "x/y_z", std::string(600, 'q'), "\xC3\xA9t\xC3\xA9"};
  for (int i = 0; texts.size() < 2300; ++i) texts.push_back("Name_" + std::to_string(i * 7919));
  const HaystackStore<> whole = pack_haystacks(texts);
  const std::vector<uint64_t> expected(whole.view().planes.words,
                                       whole.view().planes.words + SignaturePlanes::words_for(texts.size()));
  struct Case {
    size_t planes_from;
    size_t batch;  // haystacks per reserve_more()
  };
  for (const Case c : {Case{2048, 1}, Case{2048, 1000}, Case{2048, 2300}, Case{5, 3}, Case{1, 1}}) {
    SCOPED_TRACE(testing::Message() << "planes from " << c.planes_from << ", batches of " << c.batch);
    HaystackStore<> store(true, c.planes_from);
    for (size_t first = 0; first < texts.size(); first += c.batch) {
      const size_t end = std::min(texts.size(), first + c.batch);
      store.reserve_more(end - first, 0);
      for (size_t i = first; i < end; ++i) {
        store.append(texts[i], byte_signature(texts[i]), candidate_summary(texts[i]));
      }
      const PackedHaystacks packed = store.view();
      ASSERT_NE(packed.summaries, nullptr);
      EXPECT_EQ(packed.summaries[end - 1], candidate_summary(texts[end - 1]));
      // Below the mark no search reads planes; from the batch that reaches it, all are there.
      ASSERT_EQ(packed.planes.words != nullptr, end >= c.planes_from) << "after " << end;
      ASSERT_EQ(store.has_planes(), end >= c.planes_from);
    }
    const PackedHaystacks packed = store.view();
    EXPECT_EQ(std::vector<uint64_t>(packed.planes.words, packed.planes.words + expected.size()), expected);
  }
  // Small stores take no tile of planes.
  HaystackStore<> small(true, 2048);
  small.append("one");
  HaystackStore<> tiled(true);
  tiled.append("one");
  EXPECT_LT(small.memory_bytes() + SignaturePlanes::kPlanes * SignaturePlanes::kTileWords * 8 / 2,
            tiled.memory_bytes());
}

// Dropped tables free their memory; later haystacks are stored without them.
TEST(HaystackStore, DropsItsTablesAndStoresLaterTextsAlone) {
  HaystackStore<> store;
  for (const char* text : {"one", "two"}) store.append(text);
  const size_t with_tables = store.memory_bytes();
  store.drop_tables();
  EXPECT_LT(store.memory_bytes(), with_tables);
  store.append("three");
  const PackedHaystacks packed = store.view();
  EXPECT_FALSE(store.has_tables());
  EXPECT_EQ(packed.summaries, nullptr);
  EXPECT_EQ(packed.planes.words, nullptr);
  ASSERT_EQ(packed.count, 3u);
  EXPECT_EQ(packed[2], "three");
}

}  // namespace
}  // namespace trovek
