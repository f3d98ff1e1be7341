// The index store: dedupe by lower-cased key, the packed text layout, interned sources.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/add_candidates.hpp"
#include "core/index_state.hpp"
#include "core/key_hash.hpp"
#include "core/unicode/unicode.hpp"

namespace trovek {
namespace {

// Returns true when the text was added and false when its key was already there. The default
// source spares tests that don't look at sources.
bool add(IndexState& state, std::string_view text, std::string_view source = "s") { return state.add(text, source); }

TEST(IndexState, KeepsTextsEndToEndWithTheirEndOffsets) {
  IndexState state;
  for (const char* text : {"ab", "cde", "f"}) ASSERT_TRUE(add(state, text));
  const PackedHaystacks packed = state.haystacks();
  ASSERT_EQ(packed.count, 3u);
  EXPECT_EQ(std::string_view(packed.bytes, 6), "abcdef");
  // Each end is a running total: 2, then 2 + 3 = 5, then 5 + 1 = 6. Text i starts where text i - 1
  // ends, so no separators or start offsets are needed.
  EXPECT_EQ(std::vector<uint64_t>(packed.ends, packed.ends + 3), (std::vector<uint64_t>{2, 5, 6}));
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(packed[i], state.text(i));
}

// A small index keeps its summaries but no signature planes (a tile is 34 KB); from one
// tile of candidates on it has both, each candidate's signature bit-sliced (plane b holds bit b).
TEST(IndexState, KeepsSignaturePlanesFromOneTileOfCandidates) {
  IndexState state;
  ASSERT_TRUE(add(state, "first"));
  EXPECT_NE(state.haystacks().summaries, nullptr);
  EXPECT_EQ(state.haystacks().planes.words, nullptr);
  // The bound lies well below the size of one tile, so a tile allocated too early would fail here.
  EXPECT_LT(state.memory_bytes(), size_t{8192});
  for (size_t i = 1; i < IndexState::kPlanesFrom; ++i) ASSERT_TRUE(add(state, "Name" + std::to_string(i * 7919)));
  const PackedHaystacks packed = state.haystacks();
  ASSERT_NE(packed.planes.words, nullptr);
  for (size_t i : {size_t{0}, size_t{1}, size_t{700}, IndexState::kPlanesFrom - 1}) {
    // Candidate 700 lies in group 700 / 64 = 10 at bit 700 % 64 = 60. From the group's word in
    // plane 0, each step of kTileWords reaches the same group in the next plane, so the loop
    // gathers the 64 signature bits one plane at a time.
    const uint64_t* tile = packed.planes.words + SignaturePlanes::tile_offset(i / 64);
    uint64_t signature = 0;
    for (size_t b = 0; b < 64; ++b) signature |= ((tile[b * SignaturePlanes::kTileWords] >> (i % 64)) & 1) << b;
    EXPECT_EQ(signature, byte_signature(state.text(i))) << i;
  }
}

TEST(IndexState, DedupesByLowerCasedKeyAndKeepsTheFirst) {
  struct Case {
    std::vector<std::string> texts;
    std::vector<std::string> kept;
  };
  // Keys are lower-cased, not case-folded: "ß" stays as it is, so "straße" and "STRASSE" are
  // different keys. Inner spaces count too, which keeps "a b" and "a  b" apart.
  const std::vector<Case> cases = {
      {{"Foo", "foo", "FOO", "fOo"}, {"Foo"}},
      {{"ΟΔΟΣ", "οδοσ", "οδος"}, {"ΟΔΟΣ", "οδοσ"}},  // final sigma makes ΟΔΟΣ's key οδος
      {{"straße", "STRASSE", "strasse"}, {"straße", "STRASSE"}},
      {{"a b", "a  b", "A B"}, {"a b", "a  b"}},
      {{"K", "\xE2\x84\xAA"}, {"K"}},  // KELVIN SIGN lower-cases to an ASCII k
      {{"\xE2\x84\xAA", "k"}, {"\xE2\x84\xAA"}},
  };
  for (const Case& c : cases) {
    IndexState state;
    for (const std::string& text : c.texts) add(state, text);
    std::vector<std::string> kept;
    for (size_t i = 0; i < state.size(); ++i) kept.emplace_back(state.text(i));
    EXPECT_EQ(kept, c.kept) << c.texts.front();
  }
}

TEST(IndexState, FindsEveryKeyAcrossTableGrowth) {
  IndexState state;
  constexpr int kCount = 50000;
  for (int i = 0; i < kCount; ++i) ASSERT_TRUE(add(state, "Name" + std::to_string(i)));
  // "NAME7" lower-cases to the same key as "Name7", so each refusal shows that a key stored
  // earlier is still found after the table has grown.
  for (int i = 0; i < kCount; ++i) ASSERT_FALSE(add(state, "NAME" + std::to_string(i))) << i;
  EXPECT_EQ(state.size(), static_cast<size_t>(kCount));
}

TEST(IndexState, InternsSourcesAndKeepsThemPerCandidate) {
  IndexState state;
  add(state, "a", "one");
  add(state, "b", "two");
  add(state, "c", "one");
  add(state, "d", "");
  EXPECT_EQ(state.source(0), "one");
  EXPECT_EQ(state.source(1), "two");
  EXPECT_EQ(state.source(2), "one");
  EXPECT_EQ(state.source(3), "");
}

TEST(CandidateBatch, PacksTextsAndKeepsSourcesPerCandidate) {
  CandidateBatch batch;
  batch.add("one", "s");
  batch.add("", std::nullopt);
  batch.add("three", "t");
  batch.add("four", "s");
  batch.add("five", "");
  ASSERT_EQ(batch.size(), 5u);
  // 3 + 0 + 5 + 4 + 4 bytes; the empty text adds none but still takes its place in the batch.
  EXPECT_EQ(batch.text_bytes(), 16u);
  const std::vector<std::string_view> texts = {"one", "", "three", "four", "five"};
  // A missing source and an empty one must stay distinct, because add_candidates stores "unknown"
  // for the first and keeps the second empty.
  const std::vector<std::optional<std::string_view>> sources = {"s", std::nullopt, "t", "s", ""};
  for (size_t i = 0; i < batch.size(); ++i) {
    EXPECT_EQ(batch.text(i), texts[i]) << i;
    EXPECT_EQ(batch.source(i), sources[i]) << i;
  }
}

TEST(KeyHash, SpreadsKeysThatDifferInOneByte) {
  EXPECT_NE(key_hash("abcdefgh1"), key_hash("abcdefgh2"));
  // The explicit length matters: built from the literal alone, the view would stop at the NUL and
  // equal the empty key.
  EXPECT_NE(key_hash(""), key_hash(std::string_view("\0", 1)));
  EXPECT_EQ(key_hash("same"), key_hash(std::string("same")));
}

TEST(AddCandidates, TrimsDropsBlanksAndCountsNewKeys) {
  SharedIndex index;
  CandidateBatch batch;
  batch.add("  Foo\t", std::nullopt);
  batch.add("foo", "src");
  batch.add("FOO ", std::nullopt);
  batch.add(" \xC2\xA0\xE3\x80\x80 ", "blank");  // NBSP and ideographic space only
  batch.add(" bar ", " spaced ");
  batch.add("baz", "");
  Result<uint32_t> added = add_candidates(index, batch);
  ASSERT_TRUE(added.ok());
  // Foo, bar and baz are new; "foo" and "FOO " repeat the first key, and the blank text is
  // dropped.
  EXPECT_EQ(added.value(), 3u);
  ASSERT_EQ(index.state.size(), 3u);
  EXPECT_EQ(index.state.text(0), "Foo");
  // The first "Foo" came without a source, and the later duplicate with "src" doesn't replace
  // that.
  EXPECT_EQ(index.state.source(0), "unknown");
  EXPECT_EQ(index.state.text(1), "bar");
  // Only texts are trimmed; a source keeps its spaces.
  EXPECT_EQ(index.state.source(1), " spaced ");
  EXPECT_EQ(index.state.source(2), "");

  Result<uint32_t> again = add_candidates(index, batch);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value(), 0u);
  // Nine bytes: the trimmed texts that were kept, counted once although the batch was added twice.
  EXPECT_EQ(index.published_bytes.load(), std::string_view("Foobarbaz").size());
}

}  // namespace
}  // namespace trovek
