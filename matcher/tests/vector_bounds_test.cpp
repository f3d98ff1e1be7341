// No vector load leaves the haystack: haystacks of every length from 0 to 600 are placed
// flush against an unmapped page, right before it and right after it, and run through the
// block loads, the vector prefilter and every vector scoring kernel the processor runs. A
// read past either end faults.
// Also: every block load holds exactly the block's bytes with zeros past the end. The
// alignment bound's lanes go through the same.
#include <gtest/gtest.h>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#include <unistd.h>
#define TROVEK_HAVE_GUARD_PAGES 1
#endif

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kernels/registry.hpp"
#include "prefilter/prefilter.hpp"
#include "random_input.hpp"
#include "rules/byte_classes.hpp"
#include "search/bounds/alignment_bound.hpp"
#include "simd/bounded_loads.hpp"
#include "smith_waterman/simd/engine.hpp"
#include "smith_waterman/simd/vector_kernels.hpp"

namespace trovek {
namespace {

constexpr size_t kLongest = 600;

// Three pages: no access, readable, no access. Text can be put flush against either guard.
class GuardedPage {
 public:
  GuardedPage() {
#if defined(TROVEK_HAVE_GUARD_PAGES)
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* base = mmap(nullptr, 3 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return;
    base_ = static_cast<uint8_t*>(base);
    if (mprotect(base_, page_, PROT_NONE) != 0 || mprotect(base_ + 2 * page_, page_, PROT_NONE) != 0) {
      munmap(base_, 3 * page_);
      base_ = nullptr;
    }
#endif
  }
  ~GuardedPage() {
#if defined(TROVEK_HAVE_GUARD_PAGES)
    if (base_ != nullptr) munmap(base_, 3 * page_);
#endif
  }
  GuardedPage(const GuardedPage&) = delete;
  GuardedPage& operator=(const GuardedPage&) = delete;

  bool ready() const { return base_ != nullptr && page_ >= kLongest; }

  // The text copied to end exactly where the upper guard begins.
  std::string_view before_guard(std::string_view text) {
    uint8_t* at = base_ + 2 * page_ - text.size();
    std::memcpy(at, text.data(), text.size());
    return {reinterpret_cast<const char*>(at), text.size()};
  }
  // The text copied to start exactly where the lower guard ends.
  std::string_view after_guard(std::string_view text) {
    uint8_t* at = base_ + page_;
    std::memcpy(at, text.data(), text.size());
    return {reinterpret_cast<const char*>(at), text.size()};
  }

 private:
  uint8_t* base_ = nullptr;
  size_t page_ = 0;
};

std::string random_text(std::mt19937& rng, size_t length) { return testing_random::text(rng, length, "abAB_x0 "); }

std::vector<prefilter::CasePair> case_pairs(std::string_view needle) {
  std::vector<prefilter::CasePair> pairs;
  for (char c : needle) {
    const auto b = static_cast<uint8_t>(c);
    pairs.push_back({b, rules::case_twin(b)});
  }
  return pairs;
}

const uint8_t* bytes_of(std::string_view text) { return reinterpret_cast<const uint8_t*>(text.data()); }

// Each block as the vector layer loads it, against a zero-filled copy of the block's bytes.
void expect_blocks_exact(std::string_view haystack) {
  for (size_t block = 0; 16 * block < haystack.size(); ++block) {
    uint8_t expected[16] = {};
    const size_t begin = 16 * block;
    std::memcpy(expected, haystack.data() + begin, std::min<size_t>(16, haystack.size() - begin));
    uint8_t loaded[16];
    simd::store_u8x16(loaded, simd::load_block(bytes_of(haystack), haystack.size(), block));
    ASSERT_EQ(std::memcmp(expected, loaded, 16), 0) << "block " << block;
  }
}

void exercise(std::string_view haystack, std::mt19937& rng) {
  SCOPED_TRACE(testing::Message() << "length " << haystack.size());
  ASSERT_NO_FATAL_FAILURE(expect_blocks_exact(haystack));

  // A needle found at once, one found late, one never found (the walk visits every chunk).
  // The verdicts are held to the byte-by-byte prefilter's.
  const std::string needles[] = {"a", "ab0", std::string("\0b", 2), "zq"};
  for (const std::string& needle : needles) {
    const auto pairs = case_pairs(needle);
    EXPECT_EQ(prefilter::vector::match_haystack(pairs, haystack).passed,
              prefilter::scalar::match_haystack(pairs, haystack).passed);
    for (uint16_t budget : {1, 2}) {
      EXPECT_EQ(prefilter::vector::match_haystack_typos(pairs, haystack, budget),
                prefilter::scalar::match_haystack_typos(pairs, haystack, budget));
    }
  }

  const std::string needle = random_text(rng, 1 + rng() % 6);
  const ScoreWeights weights = kDefaultWeights;
  auto vector = smith_waterman::SmithWatermanMatcherInternal::create(needle, weights);
  auto scalar = smith_waterman::SmithWatermanMatcherInternal::create(needle, weights);
  for (const auto budget : {std::optional<uint16_t>(), std::optional<uint16_t>(1)}) {
    if (haystack.empty() && budget) continue;  // never scored: the driver's length floor
    const auto expected =
        smith_waterman::SmithWatermanMatcherScalar::match_haystack(scalar, bytes_of(haystack), haystack.size(), budget);
    for (const smith_waterman::VectorKernel* kernel : smith_waterman::vector_kernels::supported()) {
      EXPECT_EQ(
          smith_waterman::vector_kernels::match_haystack(*kernel, vector, bytes_of(haystack), haystack.size(), budget),
          expected)
          << "kernel " << kernel->name;
    }
  }

  // The alignment bound's lanes, on one lane and on a full register of the same haystack.
  if (haystack.empty() || haystack.size() > kernels::kBoundLaneMaxLength) return;
  const auto tables = search::bounds::alignment_bound_tables(needle, weights);
  const auto reference = search::bounds::alignment_bound(tables, haystack);
  const uint8_t* bytes[kernels::kBoundLanes];
  uint8_t lengths[kernels::kBoundLanes];
  for (size_t k = 0; k < kernels::kBoundLanes; ++k) {
    bytes[k] = bytes_of(haystack);
    lengths[k] = static_cast<uint8_t>(haystack.size());
  }
  for (const kernels::Implementation* implementation : kernels::supported()) {
    if (implementation->bound_lanes == nullptr) continue;
    for (const size_t count : {size_t{1}, kernels::kBoundLanes}) {
      kernels::BoundLaneVerdicts verdicts;
      implementation->bound_lanes(tables, bytes, lengths, count, &verdicts);
      EXPECT_EQ(verdicts.bound[count - 1], reference.bound) << "bound lanes " << implementation->engine->name;
    }
  }
}

TEST(VectorBounds, LoadsStayInsideHaystacksFlushAgainstUnmappedPages) {
#if !defined(TROVEK_HAVE_GUARD_PAGES)
  GTEST_SKIP() << "needs mmap and mprotect";
#else
  GuardedPage page;
  if (!page.ready()) GTEST_SKIP() << "could not map guard pages";
  std::mt19937 rng(7);
  for (size_t length = 0; length <= kLongest; ++length) {
    const std::string text = random_text(rng, length);
    ASSERT_NO_FATAL_FAILURE(exercise(page.before_guard(text), rng)) << "before the upper guard";
    ASSERT_NO_FATAL_FAILURE(exercise(page.after_guard(text), rng)) << "after the lower guard";
  }
#endif
}

}  // namespace
}  // namespace trovek
