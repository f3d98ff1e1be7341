// The driver's roads to one result must agree on real candidates: with and without the
// store's tables, over a span or packed haystacks, with either variant pair.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corpus.hpp"
#include "search/needle_matcher.hpp"

namespace trovek {
namespace {

using testing_corpus::corpus_dir;
using testing_corpus::corpus_sample;
using testing_corpus::Packed;

const char* const kQueries[] = {"fb",    "get", "useSt",    "conf", "x",  "Str",          "src/",
                                "react", "zzq", "\xC3\xA9", "_",    "ab", "node_modules", "idx"};
const std::optional<uint16_t> kBudgets[] = {0, 1, std::nullopt};

class DriverOnCorpus : public testing::Test {
 protected:
  void SetUp() override {
    sample_ = corpus_sample();
    if (sample_.size() < 100) GTEST_SKIP() << "corpus not found in " << corpus_dir();
  }
  std::vector<std::string> sample_;
};

TEST_F(DriverOnCorpus, SameEntriesWithAndWithoutTables) {
  const Packed packed(sample_);
  std::vector<std::string_view> views(sample_.begin(), sample_.end());
  for (std::optional<uint16_t> budget : kBudgets) {
    const MatcherOptions options{budget, kDefaultWeights, true};
    for (const char* query : kQueries) {
      SCOPED_TRACE(testing::Message() << "query " << query << " budget "
                                      << (budget ? std::to_string(*budget) : "absent"));
      const auto plain = search::match_list(query, packed.view(false), options, 7);
      const auto planes = search::match_list(query, packed.view(true), options, 7);
      ASSERT_TRUE(plain.ok() && planes.ok());
      EXPECT_EQ(plain.value(), planes.value());

      // The span overload numbers from 0; otherwise the same entries.
      const auto from_span = search::match_list(query, views, options);
      ASSERT_TRUE(from_span.ok());
      ASSERT_EQ(from_span.value().size(), plain.value().size());
      for (size_t i = 0; i < plain.value().size(); ++i) {
        MatchEntry shifted = from_span.value()[i];
        shifted.index += 7;
        EXPECT_EQ(shifted, plain.value()[i]);
      }
      if (budget == 0 && std::string_view(query) == "get") {
        EXPECT_FALSE(plain.value().empty());  // the comparison above is not vacuous
      }
    }
  }
}

// The vector variants, which construction selects, against the byte-by-byte ones. The
// prefilters may differ only in start_chunk for one-byte needles (the scalar one cuts the
// haystack there, and the cut earns a first-byte bonus), so the scalar prefilter is held
// to the vector one for longer needles only; the engines must agree everywhere.
TEST_F(DriverOnCorpus, SameEntriesFromBothVariants) {
  using prefilter::Variant;
  using smith_waterman::EngineVariant;
  const Packed packed(sample_);
  for (std::optional<uint16_t> budget : kBudgets) {
    const MatcherOptions options{budget, kDefaultWeights, true};
    for (const char* query : kQueries) {
      SCOPED_TRACE(testing::Message() << "query " << query << " budget "
                                      << (budget ? std::to_string(*budget) : "absent"));
      auto chosen = search::Matcher::create(query, options);
      ASSERT_TRUE(chosen.ok());
      EXPECT_EQ(chosen.value().prefilter.variant, Variant::Vector);
      EXPECT_EQ(chosen.value().engine.tag, EngineVariant::Vector);
      const auto expected = chosen.value().match_list(packed.view(true), 0);
      ASSERT_TRUE(expected.ok());

      const bool one_byte_cut = std::string_view(query).size() == 1 && budget == 0;
      for (auto [prefilter_variant, engine_variant] :
           {std::pair{Variant::Vector, EngineVariant::Scalar}, std::pair{Variant::Scalar, EngineVariant::Vector},
            std::pair{Variant::Scalar, EngineVariant::Scalar}}) {
        if (one_byte_cut && prefilter_variant == Variant::Scalar) continue;
        auto other = search::Matcher::create(query, options, prefilter_variant, engine_variant);
        ASSERT_TRUE(other.ok());
        const auto actual = other.value().match_list(packed.view(true), 0);
        ASSERT_TRUE(actual.ok());
        EXPECT_EQ(actual.value(), expected.value())
            << "prefilter " << static_cast<int>(prefilter_variant) << " engine " << static_cast<int>(engine_variant);
      }
    }
  }
}

}  // namespace
}  // namespace trovek
