// libFuzzer target for the matcher: one needle and a few haystacks from the input.
//
// Holds the vector code against the scalar reference (prefilter verdicts, engine scores,
// verdicts and matrices), checks properties that need no reference at all (the prefilter
// never drops a haystack that holds the needle in order, scores stay within what 16 bits
// can hold without wrapping), and checks the list driver against its parts. Every
// haystack is an exactly-sized heap copy, so ASan sees any read past either end.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernels/registry.hpp"
#include "prefilter/prefilter.hpp"
#include "rules/limits.hpp"
#include "search/bounds/alignment_bound.hpp"
#include "rules/byte_classes.hpp"
#include "search/score_bound.hpp"
#include "smith_waterman/simd/engine.hpp"
#include "smith_waterman/simd/vector_kernels.hpp"
#include "trovek/haystack_store.hpp"
#include "trovek/matcher.hpp"

#include "valid_utf8.hpp"

namespace {

using namespace trovek;
namespace sw = trovek::smith_waterman;

// The weights every query passes.

[[noreturn]] void fail(const char* what, std::string_view needle, std::string_view haystack, long long a, long long b) {
  std::fprintf(stderr, "match_fuzzer: %s (needle %zu bytes, haystack %zu bytes): %lld vs %lld\n", what, needle.size(),
               haystack.size(), a, b);
  std::abort();
}

#define CHECK(cond, what, a, b)                                                \
  do {                                                                         \
    if (!(cond)) fail(what, needle, haystack, (long long)(a), (long long)(b)); \
  } while (0)

bool fold_equal(uint8_t x, uint8_t y) { return x == y || trovek::rules::case_twin(x) == y; }

// The needle's bytes occur in the haystack in order, ASCII case ignored.
bool holds_in_order(std::string_view needle, std::string_view haystack) {
  size_t i = 0;
  for (size_t p = 0; p < haystack.size() && i < needle.size(); ++p) {
    if (fold_equal(static_cast<uint8_t>(needle[i]), static_cast<uint8_t>(haystack[p]))) ++i;
  }
  return i == needle.size();
}

// Largest run of needle bytes that the haystack holds contiguously at one place, as
// (bytes matched, of which same case), for the longest match of the whole needle.
// Returns nullopt when the needle does not occur contiguously (case ignored).
std::optional<size_t> best_contiguous_same_case(std::string_view needle, std::string_view haystack) {
  if (needle.size() > haystack.size()) return std::nullopt;
  std::optional<size_t> best;
  for (size_t p = 0; p + needle.size() <= haystack.size(); ++p) {
    size_t same = 0;
    bool ok = true;
    for (size_t i = 0; i < needle.size() && ok; ++i) {
      const auto c = static_cast<uint8_t>(needle[i]);
      const auto h = static_cast<uint8_t>(haystack[p + i]);
      ok = fold_equal(c, h);
      same += c == h;
    }
    if (ok && (!best || same > *best)) best = same;
  }
  return best;
}

// What a score can reach without any 16-bit wrap: each needle byte is matched at most
// once on an alignment path, and earns at most the match reward, the same-case bonus and
// the larger of the capitalisation and delimiter bonuses (the two never meet on one byte:
// the byte before cannot be both a lower-case letter and a delimiter); one byte at most
// sits on position 0. The alignment adds the mismatch penalty before it takes it off
// again, so that much more must fit too.
uint64_t honest_score_bound(size_t n, const ScoreWeights& w) {
  const uint64_t per_byte =
      uint64_t{w.match_score} + w.same_case_bonus + std::max(w.camel_case_bonus, w.after_delimiter_bonus);
  return n * per_byte + w.first_byte_bonus;
}

struct HeapBytes {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size;
  explicit HeapBytes(std::string_view text) : bytes(new uint8_t[text.size()]), size(text.size()) {
    if (size) std::memcpy(bytes.get(), text.data(), size);
  }
  std::string_view view() const { return {reinterpret_cast<const char*>(bytes.get()), size}; }
};

void compare_matrices(const sw::SmithWatermanMatcherInternal& a, const sw::SmithWatermanMatcherInternal& b, size_t n,
                      std::string_view needle, std::string_view haystack) {
  for (size_t r = 0; r <= n; ++r) {
    for (size_t c = 0; c < a.used_width; ++c) {
      for (size_t k = 0; k < sw::kLanes; ++k) {
        const uint16_t sa = a.score_matrix.at(r, c).lanes[k], sb = b.score_matrix.at(r, c).lanes[k];
        CHECK(sa == sb, "score_matrix differs between scalar and vector", sa, sb);
        const uint16_t fa = a.match_matrix.at(r, c).lanes[k], fb = b.match_matrix.at(r, c).lanes[k];
        CHECK(fa == fb, "match_matrix differs between scalar and vector", fa, fb);
      }
    }
  }
}

std::vector<prefilter::CasePair> case_pairs_of(std::string_view needle) {
  std::vector<prefilter::CasePair> pairs;
  for (char ch : needle) {
    const auto b = static_cast<uint8_t>(ch);
    pairs.push_back({b, trovek::rules::case_twin(b)});
  }
  return pairs;
}

void check_prefilter(std::string_view needle, const std::vector<prefilter::CasePair>& pairs,
                     std::string_view haystack) {
  const auto scalar = prefilter::scalar::match_haystack(pairs, haystack);
  const auto vector = prefilter::vector::match_haystack(pairs, haystack);
  CHECK(scalar.passed == vector.passed, "prefilter verdicts differ", scalar.passed, vector.passed);
  if (scalar.passed) {
    // The one sanctioned difference: a one-byte needle in a long haystack starts at 0.
    const bool vector_may_say_zero = needle.size() == 1 && haystack.size() >= 17;
    CHECK(scalar.start_chunk == vector.start_chunk || (vector_may_say_zero && vector.start_chunk == 0),
          "prefilter start_chunk differs", scalar.start_chunk, vector.start_chunk);
    const size_t chunks = (haystack.size() + 15) / 16;
    CHECK(haystack.empty() || scalar.start_chunk < chunks, "start_chunk past the last chunk", scalar.start_chunk,
          chunks);
  }
  if (holds_in_order(needle, haystack)) {
    CHECK(scalar.passed, "scalar prefilter dropped a haystack holding the needle in order", 0, 1);
  }
  bool passed_with_less = scalar.passed;
  for (uint16_t budget = 1; budget <= 3; ++budget) {
    const auto st = prefilter::scalar::match_haystack_typos(pairs, haystack, budget);
    const auto vt = prefilter::vector::match_haystack_typos(pairs, haystack, budget);
    CHECK(st.passed == vt.passed, "prefilter typo verdicts differ", budget, vt.passed);
    CHECK(st.start_chunk == 0 && vt.start_chunk == 0, "typo prefilter start_chunk not 0", st.start_chunk,
          vt.start_chunk);
    // More budget never drops what less budget passed.
    CHECK(!passed_with_less || st.passed, "typo prefilter dropped what a smaller budget passed", budget, st.passed);
    passed_with_less = st.passed;
  }
}

void check_engine(std::string_view needle, const ScoreWeights& weights, bool honest, const search::ScoreBound& bound,
                  sw::SmithWatermanMatcherInternal& scalar_engine, sw::SmithWatermanMatcherInternal& vector_engine,
                  const HeapBytes& copy, std::optional<uint16_t> budget) {
  const std::string_view haystack = copy.view();
  const auto s = sw::SmithWatermanMatcherScalar::match_haystack(scalar_engine, copy.bytes.get(), copy.size, budget);
  const auto v = sw::SmithWatermanMatcherVector::match_haystack(vector_engine, copy.bytes.get(), copy.size, budget);
  CHECK(s.matched == v.matched, "engine verdicts differ", s.matched, v.matched);
  if (s.matched) CHECK(s.score == v.score, "engine scores differ", s.score, v.score);
  CHECK(scalar_engine.used_width == vector_engine.used_width, "used_width differs", scalar_engine.used_width,
        vector_engine.used_width);
  if (copy.size <= trovek::rules::kMaxAlignedLength) {
    CHECK(scalar_engine.used_width == (copy.size + 15) / 16 + 1, "used_width is not blocks + 1",
          scalar_engine.used_width, (copy.size + 15) / 16 + 1);
    compare_matrices(scalar_engine, vector_engine, needle.size(), needle, haystack);
  }
  // Every kernel this build holds and the processor runs, not only the one chosen.
  for (const sw::VectorKernel* kernel : sw::vector_kernels::supported()) {
    if (kernel == &sw::vector_kernels::selected()) continue;  // checked just above
    const auto k = sw::vector_kernels::match_haystack(*kernel, vector_engine, copy.bytes.get(), copy.size, budget);
    CHECK(k.matched == s.matched, kernel->name, k.matched, s.matched);
    if (s.matched) CHECK(k.score == s.score, kernel->name, k.score, s.score);
    if (copy.size <= trovek::rules::kMaxAlignedLength)
      compare_matrices(scalar_engine, vector_engine, needle.size(), needle, haystack);
  }
  if (s.matched) {
    CHECK(bound.tail(haystack, false) >= s.score, "score bound below the engine's score", bound.tail(haystack, false),
          s.score);
  }
  // The alignment bound, where the driver takes it: at least the score, and every
  // implementation's lane as the reference.
  if (copy.size >= 1 && copy.size <= trovek::kernels::kBoundLaneMaxLength &&
      search::bounds::alignment_bound_applies(needle, weights) && trovek::rules::cells_fit_in_bytes(weights, needle)) {
    const auto tables = search::bounds::alignment_bound_tables(needle, weights);
    const auto reference = search::bounds::alignment_bound(tables, haystack);
    CHECK(reference.bound >= s.score, "alignment bound below the engine's score", reference.bound, s.score);
    for (const trovek::kernels::Implementation* implementation : trovek::kernels::supported()) {
      if (implementation->bound_lanes == nullptr) continue;
      const uint8_t* bytes = copy.bytes.get();
      const auto length = static_cast<uint8_t>(copy.size);
      trovek::kernels::BoundLaneVerdicts verdicts;
      implementation->bound_lanes(tables, &bytes, &length, 1, &verdicts);
      CHECK(verdicts.bound[0] == reference.bound, "alignment bound lane differs", verdicts.bound[0], reference.bound);
      CHECK((verdicts.in_order & 1) == reference.in_order, "in-order lane differs", verdicts.in_order & 1,
            reference.in_order);
    }
  }
  if (!honest) return;
  if (s.matched) {
    CHECK(s.score <= honest_score_bound(needle.size(), weights), "score above what the weights allow", s.score,
          honest_score_bound(needle.size(), weights));
  }
  if (copy.size > trovek::rules::kMaxAlignedLength) {
    // The greedy pass finds every needle that the haystack holds in order, budget or not.
    // It reads the engine's UTF-8 copy of the needle, where an invalid byte has become
    // U+FFFD; queries only ever pass valid UTF-8.
    if (valid_utf8(needle) && holds_in_order(needle, haystack)) CHECK(s.matched, "greedy pass missed the needle", 0, 1);
    return;
  }
  if (!budget) CHECK(s.matched, "alignment without a budget must always match", 0, 1);
  // With no typo allowed, a match holds the whole needle in order.
  if (budget == 0 && s.matched) CHECK(holds_in_order(needle, haystack), "typo-free match out of order", 0, 1);
  // A contiguous occurrence is one diagonal path that only ever adds: the score cannot be
  // below its sum unless something wrapped or was lost.
  if (const auto same = best_contiguous_same_case(needle, haystack); same && s.matched) {
    const uint64_t floor = uint64_t{weights.match_score} * needle.size() + uint64_t{weights.same_case_bonus} * *same;
    CHECK(s.score >= floor, "score below a contiguous occurrence of the needle", s.score, floor);
  }
}

// The driver, rebuilt from its parts for the query's options (budget 0, sorted).
std::vector<MatchEntry> expected_entries(std::string_view needle, const std::vector<std::string>& haystacks,
                                         const std::vector<prefilter::CasePair>& pairs) {
  auto engine = sw::SmithWatermanMatcherInternal::create(needle, kDefaultWeights);
  std::vector<MatchEntry> entries;
  for (uint32_t i = 0; i < haystacks.size(); ++i) {
    const std::string_view h = haystacks[i];
    if (needle.empty()) {
      entries.push_back({i, 0, false});
      continue;
    }
    if (h.size() < needle.size()) continue;
    const auto verdict = prefilter::vector::match_haystack(pairs, h);
    if (!verdict.passed) continue;
    const auto part = h.substr(16 * verdict.start_chunk);
    const HeapBytes copy(part);
    const auto r = sw::SmithWatermanMatcherVector::match_haystack(engine, copy.bytes.get(), copy.size, 0);
    if (!r.matched) continue;
    const bool exact = verdict.start_chunk == 0 && h == needle;
    entries.push_back({i, static_cast<uint16_t>(r.score + (exact ? kDefaultWeights.whole_match_bonus : 0)), exact});
  }
  if (!needle.empty()) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const MatchEntry& a, const MatchEntry& b) { return a.score > b.score; });
  }
  return entries;
}

void check_driver(std::string_view needle, const std::vector<std::string>& haystacks,
                  const std::vector<prefilter::CasePair>& pairs) {
  const std::string_view haystack = haystacks.empty() ? std::string_view{} : haystacks[0];
  const MatcherOptions options{uint16_t{0}, kDefaultWeights, true};
  const std::vector<std::string_view> views(haystacks.begin(), haystacks.end());
  auto listed = search::match_list(needle, std::span<const std::string_view>(views), options);
  CHECK(listed.ok(), "match_list refused a needle within the bound", needle.size(), 0);
  const auto want = expected_entries(needle, haystacks, pairs);
  const auto& got = listed.value();
  CHECK(got.size() == want.size(), "match_list entry count differs from its parts", got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    CHECK(got[i].index == want[i].index, "match_list entry index differs", got[i].index, want[i].index);
    CHECK(got[i].score == want[i].score, "match_list entry score differs", got[i].score, want[i].score);
    CHECK(got[i].exact == want[i].exact, "match_list exact flag differs", got[i].exact, want[i].exact);
  }
  for (size_t i = 0; i < haystacks.size(); ++i) {
    if (needle.empty() || haystacks[i] != needle) continue;
    // Past 512 bytes the greedy pass reads the engine's UTF-8 copy of the needle, where an
    // invalid byte has become U+FFFD; queries only ever pass valid UTF-8.
    if (haystacks[i].size() > trovek::rules::kMaxAlignedLength && !valid_utf8(needle)) continue;
    const bool found =
        std::any_of(got.begin(), got.end(), [&](const MatchEntry& e) { return e.index == i && e.exact; });
    CHECK(found, "a haystack equal to the needle is missing or not exact", i, got.size());
  }

  // The bound that lets a top-k search skip haystacks never undercuts a real score.
  const search::ScoreBound bound(needle, kDefaultWeights);
  if (!needle.empty()) {
    for (const auto& e : got) {
      const std::string_view h = haystacks[e.index];
      CHECK(bound.any_tail(h.size()) >= e.score, "any_tail bound below the score", bound.any_tail(h.size()), e.score);
      const auto verdict = prefilter::vector::match_haystack(pairs, h);
      const auto part = h.substr(16 * verdict.start_chunk);
      CHECK(bound.tail(part, e.exact) >= e.score, "tail bound below the score", bound.tail(part, e.exact), e.score);
      if (e.score > 0) {
        CHECK(!bound.tail_at_most(part, e.exact, static_cast<uint16_t>(e.score - 1)),
              "tail_at_most claims the score is below itself", e.score, 0);
      }
      const CandidateSummary summary = candidate_summary(h);
      CHECK(bound.any_tail(h.size(), summary) >= e.score, "summary bound below the score",
            bound.any_tail(h.size(), summary), e.score);
      if (e.score > 0) {
        CHECK(!bound.summary_settles(h.size(), summary, static_cast<uint16_t>(e.score - 1)),
              "summary_settles claims the score is below itself", e.score, 0);
      }
    }
  }
  // The best `limit` entries, found with pruning, are the first `limit` of the full answer.
  for (size_t limit : {size_t{1}, size_t{2}, haystacks.size() + 1}) {
    auto top = search::match_list_top(needle, std::span<const std::string_view>(views), options, limit);
    CHECK(top.ok(), "match_list_top failed", limit, 0);
    const std::vector<MatchEntry> prefix(got.begin(), got.begin() + static_cast<long>(std::min(limit, got.size())));
    CHECK(top.value() == prefix, "match_list_top differs from the first entries of match_list", top.value().size(),
          prefix.size());
  }

  {
    const MatcherOptions unsorted{uint16_t{0}, kDefaultWeights, false};
    auto all = search::match_list(needle, std::span<const std::string_view>(views), unsorted);
    auto top = search::match_list_top(needle, std::span<const std::string_view>(views), unsorted, 2);
    CHECK(all.ok() && top.ok(), "unsorted match_list failed", 0, 0);
    const std::vector<MatchEntry> prefix(
        all.value().begin(), all.value().begin() + static_cast<long>(std::min<size_t>(2, all.value().size())));
    CHECK(top.value() == prefix, "unsorted match_list_top is not the first entries in list order", top.value().size(),
          prefix.size());
  }

  // The packed form, with and without the store's tables, answers the same. The bytes are
  // read from an exact heap copy, so that a read past the last haystack is caught.
  for (bool tables : {false, true}) {
    const HaystackStore<> store = pack_haystacks(haystacks, tables);
    const HeapBytes packed_bytes(std::string_view(store.view().bytes, store.text_bytes()));
    PackedHaystacks packed = store.view();
    packed.bytes = reinterpret_cast<const char*>(packed_bytes.bytes.get());
    auto result = search::match_list(needle, packed, options, 0);
    CHECK(result.ok(), "packed match_list failed", 0, 0);
    CHECK(result.value() == got, "packed match_list differs from the list form", result.value().size(), got.size());
    for (size_t limit : {size_t{2}}) {
      auto top = search::match_list_top(needle, packed, options, 0, limit);
      CHECK(top.ok(), "packed match_list_top failed", limit, 0);
      const std::vector<MatchEntry> prefix(got.begin(), got.begin() + static_cast<long>(std::min(limit, got.size())));
      CHECK(top.value() == prefix, "packed match_list_top differs from the first entries", top.value().size(),
            prefix.size());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const uint8_t mode = in.ConsumeIntegral<uint8_t>();
  const uint8_t repeat = in.ConsumeIntegral<uint8_t>();
  const uint8_t plant = in.ConsumeIntegral<uint8_t>();

  ScoreWeights weights = kDefaultWeights;
  if (mode & 0x80) {
    // Other weights: small, so that most inputs stay within 16 bits and the bounds apply.
    uint16_t* fields[] = {&weights.match_score,        &weights.mismatch_penalty,  &weights.gap_open_penalty,
                          &weights.gap_extend_penalty, &weights.first_byte_bonus,  &weights.camel_case_bonus,
                          &weights.same_case_bonus,    &weights.whole_match_bonus, &weights.after_delimiter_bonus};
    for (uint16_t* f : fields) *f = in.ConsumeIntegralInRange<uint16_t>(0, 40);
  }

  // Needles are short as typed queries are; one input in sixteen may be long (the engine's
  // matrices grow with the needle, and so does the cost of every run).
  std::string needle = in.ConsumeRandomLengthString((plant & 0x70) == 0x70 ? 700 : 48);
  const std::optional<uint16_t> budget = (mode & 7) == 0 ? std::nullopt : std::optional<uint16_t>((mode & 7) - 1);

  std::vector<std::string> haystacks;
  const size_t count = 1 + (mode >> 3 & 3);
  for (size_t i = 0; i < count && (i == 0 || in.remaining_bytes() > 0); ++i) {
    std::string h = in.ConsumeRandomLengthString(600);
    // Plant the needle, some bytes in the other case, so the interesting paths are common.
    if (plant & (1u << i) && !needle.empty()) {
      std::string copy = needle;
      for (size_t k = 0; k < copy.size(); ++k) {
        if (plant & 0x80 && (k * 7 + plant) % 3 == 0) copy[k] = static_cast<char>(trovek::rules::case_twin(copy[k]));
      }
      const size_t at = h.empty() ? 0 : plant % (h.size() + 1);
      h.insert(at, copy);
    }
    // Long haystacks reach the greedy pass and the last-chunk loads.
    if (i == 0 && repeat >= 200 && !h.empty()) {
      const std::string unit = h;
      while (h.size() <= trovek::rules::kMaxAlignedLength + (repeat - 200) * 8) h += unit;
    }
    haystacks.push_back(std::move(h));
  }

  const auto pairs = case_pairs_of(needle);
  const bool query_weights = !(mode & 0x80);
  const bool honest = honest_score_bound(needle.size(), weights) + weights.mismatch_penalty <= 0xFFFF;

  if (!needle.empty()) {
    const search::ScoreBound bound(needle, weights);
    auto scalar_engine = sw::SmithWatermanMatcherInternal::create(needle, weights);
    auto vector_engine = sw::SmithWatermanMatcherInternal::create(needle, weights);
    for (const auto& h : haystacks) {
      const std::string_view haystack = h;
      check_prefilter(needle, pairs, haystack);
      const HeapBytes copy(h);
      // The driver never scores an empty haystack under a budget.
      if (copy.size == 0 && budget) continue;
      check_engine(needle, weights, honest, bound, scalar_engine, vector_engine, copy, budget);
    }
  }
  if (query_weights) check_driver(needle, haystacks, pairs);
  return 0;
}
