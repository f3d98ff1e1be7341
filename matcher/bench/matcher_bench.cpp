// The matcher on the real corpora and a fixed list of queries: prefilter throughput of
// both variants (bytes/s), scalar scoring throughput (alignment cells/s, a cell being one
// needle byte against one haystack byte), and the whole match_list per query and corpus.
// The corpora are read from $TROVEK_CORPUS_DIR, else ../shared/corpus next to the project.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "search/needle_matcher.hpp"
#include "trovek/haystack_store.hpp"

namespace trovek {
namespace {

namespace fs = std::filesystem;

const MatcherOptions kQueryOptions{0, kDefaultWeights, true};

const char* const kCorpora[] = {"identifiers.txt", "npm-packages.txt", "paths.txt"};
// Typed fragments of the kinds an editor sees: short prefixes, camel humps, path parts.
const char* const kQueries[] = {"x",        "fb",         "get",    "idx",       "conf",
                                "useState", "parse_json", "Lodash", "react-dom", "src/comp"};

fs::path corpus_dir() {
  if (const char* dir = std::getenv("TROVEK_CORPUS_DIR")) return dir;
  const fs::path from_cwd = fs::path("..") / "shared" / "corpus";
  if (fs::exists(from_cwd)) return from_cwd;
  // matcher/bench/ -> the project root -> ../shared/corpus
  return fs::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "shared" / "corpus";
}

// One corpus, held both as separate strings and in the stores an index keeps (with the
// tables that let a search skip haystacks unread, and without).
struct Corpus {
  std::vector<std::string> lines;
  std::vector<std::string_view> views;
  HaystackStore<> with_tables;
  HaystackStore<> without_tables{false};

  PackedHaystacks packed(bool tables) const { return tables ? with_tables.view() : without_tables.view(); }
};

const Corpus& corpus(const std::string& name) {
  static std::map<std::string, Corpus> loaded;
  auto [it, inserted] = loaded.try_emplace(name);
  Corpus& c = it->second;
  if (inserted) {
    std::ifstream in(corpus_dir() / name);
    for (std::string line; std::getline(in, line);) c.lines.push_back(line);
    for (const std::string& line : c.lines) {
      c.views.push_back(line);
      c.with_tables.append(line);
      c.without_tables.append(line);
    }
  }
  return c;
}

// The haystacks that the driver would hand the prefilter for this needle.
std::vector<std::string_view> past_length_floor(const Corpus& c, std::string_view needle) {
  std::vector<std::string_view> out;
  for (std::string_view h : c.views) {
    if (h.size() >= needle.size()) out.push_back(h);
  }
  return out;
}

template <class Entry>
void prefilter_throughput(benchmark::State& state, const std::string& name, Entry entry) {
  const Corpus& c = corpus(name);
  struct Query {
    std::vector<prefilter::CasePair> pairs;
    prefilter::vector::PairSplats splats;  // as a matcher holds them
    std::vector<std::string_view> haystacks;
  };
  std::vector<Query> queries;
  size_t bytes = 0;
  for (const char* q : kQueries) {
    const std::vector<prefilter::CasePair> pairs = search::case_pairs(q);
    queries.push_back({pairs, prefilter::vector::PairSplats(pairs), past_length_floor(c, q)});
    for (std::string_view h : queries.back().haystacks) bytes += h.size();
  }
  for (auto _ : state) {
    size_t passed = 0;
    for (const Query& q : queries) {
      for (std::string_view h : q.haystacks) passed += entry(q, h).passed;
    }
    benchmark::DoNotOptimize(passed);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// Scores what the driver would score: haystacks past the prefilter, cut at start_chunk.
void scalar_scoring(benchmark::State& state, const std::string& name) {
  const Corpus& c = corpus(name);
  struct Query {
    smith_waterman::SmithWatermanMatcherInternal engine;
    std::vector<std::string_view> parts;
  };
  std::vector<Query> queries;
  double cells = 0;
  for (const char* q : kQueries) {
    const std::string_view needle = q;
    Query query{smith_waterman::SmithWatermanMatcherInternal::create(needle, kDefaultWeights), {}};
    const auto pairs = search::case_pairs(needle);
    for (std::string_view h : past_length_floor(c, needle)) {
      const prefilter::Verdict v = prefilter::scalar::match_haystack(pairs, h);
      if (!v.passed) continue;
      const std::string_view part = h.substr(16 * v.start_chunk);
      if (part.size() > rules::kMaxAlignedLength) continue;  // not an alignment
      query.parts.push_back(part);
      cells += static_cast<double>(needle.size() * part.size());
    }
    queries.push_back(std::move(query));
  }
  for (auto _ : state) {
    unsigned matched = 0;
    for (Query& q : queries) {
      for (std::string_view part : q.parts) {
        matched += smith_waterman::SmithWatermanMatcherScalar::match_haystack(
                       q.engine, reinterpret_cast<const uint8_t*>(part.data()), part.size(), 0)
                       .matched;
      }
    }
    benchmark::DoNotOptimize(matched);
  }
  state.counters["cells"] =
      benchmark::Counter(cells * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// How a whole list call is run: as construction chooses (vector variants), the same with
// the store's tables, or on the byte-by-byte variants (the baseline); or as a query runs
// it, keeping only the best 20 (with the tables).
enum class Road { Vector, VectorTables, Scalar, Top20 };

void match_list_query(benchmark::State& state, const std::string& name, std::string query, Road road) {
  const Corpus& c = corpus(name);
  const auto prefilter_variant = road == Road::Scalar ? prefilter::Variant::Scalar : prefilter::Variant::Vector;
  const auto engine_variant =
      road == Road::Scalar ? smith_waterman::EngineVariant::Scalar : smith_waterman::EngineVariant::Vector;
  size_t entries = 0;
  for (auto _ : state) {
    // Built per call, as a query does.
    auto matcher = search::Matcher::create(query, kQueryOptions, prefilter_variant, engine_variant);
    auto result = road == Road::Top20 ? matcher.value().match_list_top(c.packed(true), 0, 20)
                                      : matcher.value().match_list(c.packed(road == Road::VectorTables), 0);
    entries = result.ok() ? result.value().size() : 0;
    benchmark::DoNotOptimize(entries);
  }
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["haystacks"] = static_cast<double>(c.views.size());
}

std::string stem(const std::string& file) { return fs::path(file).stem().string(); }

bool register_benchmarks() {
  const fs::path dir = corpus_dir();
  bool any = false;
  for (const std::string name : kCorpora) {
    if (!fs::exists(dir / name)) continue;
    any = true;
    const std::string s = stem(name);
    benchmark::RegisterBenchmark(("Prefilter/scalar/" + s).c_str(), [name](benchmark::State& st) {
      prefilter_throughput(
          st, name, [](const auto& q, std::string_view h) { return prefilter::scalar::match_haystack(q.pairs, h); });
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Prefilter/vector/" + s).c_str(), [name](benchmark::State& st) {
      prefilter_throughput(
          st, name, [](const auto& q, std::string_view h) { return prefilter::vector::match_haystack(q.splats, h); });
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("ScalarScoring/" + s).c_str(), [name](benchmark::State& st) {
      scalar_scoring(st, name);
    })->Unit(benchmark::kMillisecond);
    for (const char* q : kQueries) {
      for (auto [road, suffix] : {std::pair{Road::Vector, ""}, std::pair{Road::VectorTables, "/tables"},
                                  std::pair{Road::Scalar, "/scalar"}, std::pair{Road::Top20, "/top20"}}) {
        const std::string label = "MatchList/" + s + "/" + q + suffix;
        benchmark::RegisterBenchmark(label.c_str(), [name, q, road = road](benchmark::State& st) {
          match_list_query(st, name, q, road);
        })->Unit(benchmark::kMillisecond);
      }
    }
  }
  if (!any) std::cerr << "trovek_matcher_bench: no corpus in " << dir << "; nothing to run\n";
  return any;
}

const bool kRegistered = register_benchmarks();

}  // namespace
}  // namespace trovek
