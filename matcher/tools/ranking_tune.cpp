// Searches score weights for ranking: reads queries (tab-separated: corpus, query, the
// candidate it was made from, half) and the corpora they name, then improves the weights
// one constant at a time while the tune half's hit@1 + MRR@20 rises. Prints the figures of
// both halves for the start and the result. `bench/ranking/tune.js` writes the queries and
// runs it; the add-on's schemes hold what it found.
//   trovek_ranking_tune QUERIES CORPUS_DIR [--corpus a,b] [--weights w1,...,w9] [--path p1,...,p6]
//                       [--tune i,j,...] [--fit N] [--margin N] [--rounds N] [--threads N] [--evaluate]
// With --path the six path points are searched too; --tune names the constants to search
// by their place in the list (0-8 the weights, 9-14 the points); --fit N keeps to weights
// whose cells fit in bytes for lower-case needles of N bytes, which the fast kernels need;
// --margin N to points that add up to at most N (every bound gives their sum up, so a
// larger sum costs query time). --threads bounds the worker threads
// (default: every hardware thread).
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "rules/limits.hpp"
#include "search/path_bonus.hpp"
#include "trovek/matcher.hpp"
#include "trovek/schemes.hpp"

namespace {

using trovek::MatchEntry;
using trovek::MatcherOptions;
using trovek::ScoreWeights;

constexpr size_t kLimit = 20;
unsigned g_threads = 0;  // 0: every hardware thread

// `from` is matched against whole corpus lines. A fourth column other than exactly "tune" puts the
// query in the report half.
struct Query {
  std::string text;
  std::string from;
  bool tune;
};

// The views point into `lines`, so `lines` must not change once they are built. Moving a Corpus
// keeps them valid because the vector's elements stay where they are; a copy's views would still
// point into the original.
struct Corpus {
  std::string name;
  std::vector<std::string> lines;
  std::vector<std::string_view> views;
  std::vector<Query> queries;
};

struct Figures {
  double hit1 = 0, hit5 = 0, mrr = 0;
  size_t count = 0;
};

// Empty parts in the middle are kept but one at the end is dropped: "a,,b" gives three parts, "a,"
// gives one and an empty text none. The callers' checks on the number of parts rely on this.
std::vector<std::string> split(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, by);) parts.push_back(part);
  return parts;
}

// The weights and the path points, searched as one list of fifteen constants.
struct Setting {
  ScoreWeights weights;
  trovek::PathBonus path;
};

uint16_t& field(Setting& s, size_t i) {
  ScoreWeights& w = s.weights;
  uint16_t* fields[] = {&w.match_score,           &w.mismatch_penalty,  &w.gap_open_penalty,   &w.gap_extend_penalty,
                        &w.first_byte_bonus,      &w.camel_case_bonus,  &w.same_case_bonus,    &w.whole_match_bonus,
                        &w.after_delimiter_bonus, &s.path.last_segment, &s.path.segment_start, &s.path.per_level,
                        &s.path.levels,           &s.path.text_start,   &s.path.name_start};
  return *fields[i];
}

constexpr size_t kFields = 15;
constexpr size_t kPathFields = 6;

std::string show(Setting s) {
  std::string out;
  for (size_t i = 0; i < kFields; ++i) out += (i == 0 ? "" : i == 9 ? " path " : ",") + std::to_string(field(s, i));
  return out;
}

// 1-based rank of the query's candidate in the scheme's top 20 (equal scores shorter
// first, then by position), 0 when absent.
size_t rank_of(const Corpus& corpus, const Query& query, const Setting& setting) {
  const MatcherOptions options{0, trovek::smart_case_weights(query.text, setting.weights), false, setting.path};
  auto result = trovek::search::match_list(query.text, corpus.views, options);
  if (!result.ok()) return 0;
  std::vector<MatchEntry>& entries = result.value();
  const auto before = [&](const MatchEntry& a, const MatchEntry& b) {
    const uint32_t sa = a.score, sb = b.score;
    if (sa != sb) return sa > sb;
    const size_t la = corpus.views[a.index].size(), lb = corpus.views[b.index].size();
    if (la != lb) return la < lb;
    return a.index < b.index;
  };
  const size_t keep = std::min(kLimit, entries.size());
  std::partial_sort(entries.begin(), entries.begin() + keep, entries.end(), before);
  for (size_t i = 0; i < keep; ++i) {
    if (corpus.views[entries[i].index] == query.from) return i + 1;
  }
  return 0;
}

// The tune and report halves' figures of one corpus (with `tune_only`, the report half's
// are left empty).
std::pair<Figures, Figures> evaluate(const Corpus& corpus, const Setting& weights, bool tune_only = false) {
  std::vector<size_t> ranks(corpus.queries.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  const unsigned threads = g_threads != 0 ? g_threads : std::max(1u, std::thread::hardware_concurrency());
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (size_t i; (i = next.fetch_add(1)) < corpus.queries.size();) {
        if (!tune_only || corpus.queries[i].tune) ranks[i] = rank_of(corpus, corpus.queries[i], weights);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  Figures halves[2];
  for (size_t i = 0; i < ranks.size(); ++i) {
    Figures& f = halves[corpus.queries[i].tune ? 0 : 1];
    f.count++;
    if (ranks[i] == 1) f.hit1++;
    if (ranks[i] >= 1 && ranks[i] <= 5) f.hit5++;
    if (ranks[i] >= 1) f.mrr += 1.0 / static_cast<double>(ranks[i]);
  }
  for (Figures& f : halves) {
    const double n = f.count ? static_cast<double>(f.count) : 1.0;
    f.hit1 /= n, f.hit5 /= n, f.mrr /= n;
  }
  return {halves[0], halves[1]};
}

// Each corpus weighs the same however many queries it has, and adds at most 2. `corpora` must not
// be empty, which main ensures before calling.
double objective(const std::vector<Corpus>& corpora, const Setting& weights) {
  double sum = 0;
  for (const Corpus& corpus : corpora) {
    const Figures tune = evaluate(corpus, weights, true).first;
    sum += tune.hit1 + tune.mrr;
  }
  return sum / static_cast<double>(corpora.size());
}

void report(const std::vector<Corpus>& corpora, const Setting& weights, const char* label) {
  std::printf("%s weights %s\n", label, show(weights).c_str());
  for (const Corpus& corpus : corpora) {
    const auto [tune, held] = evaluate(corpus, weights);
    std::printf("  %-13s tune %4.1f%% / %4.1f%% / %.3f   report %4.1f%% / %4.1f%% / %.3f\n", corpus.name.c_str(),
                100 * tune.hit1, 100 * tune.hit5, tune.mrr, 100 * held.hit1, 100 * held.hit5, held.mrr);
  }
  std::fflush(stdout);
}

// Values to try for one constant: small steps and a scale either way, kept in 0..64.
std::vector<uint16_t> neighbours(uint16_t v) {
  // Signed ints let v - 2 go below zero and be dropped, where uint16_t would wrap. The set removes
  // duplicates: 10 gives 6, 8, 9, 11, 12, 15, and 1 gives 0, 2, 3.
  std::set<int> out;
  for (int step : {-2, -1, 1, 2}) out.insert(v + step);
  out.insert(v * 3 / 2);
  out.insert(v * 2 / 3);
  std::vector<uint16_t> values;
  for (int x : out) {
    if (x >= 0 && x <= 64 && x != v) values.push_back(static_cast<uint16_t>(x));
  }
  return values;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: trovek_ranking_tune QUERIES CORPUS_DIR [--corpus a,b] [--weights w1..w9] [--rounds N] "
                 "[--evaluate]\n";
    return 2;
  }
  std::set<std::string> only;
  Setting weights{trovek::scheme_weights(trovek::Scheme::kSmart), {}};
  bool tune_path = false;
  int rounds = 4;
  bool evaluate_only = false;
  std::vector<size_t> only_fields;
  size_t fit = 0;
  uint32_t max_margin = UINT32_MAX;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::string value = i + 1 < argc ? argv[i + 1] : "";
    if (arg == "--corpus") {
      for (const std::string& name : split(value, ',')) only.insert(name);
      ++i;
    } else if (arg == "--weights") {
      const auto parts = split(value, ',');
      if (parts.size() != 9) return std::cerr << "--weights needs nine numbers\n", 2;
      for (size_t k = 0; k < 9; ++k) field(weights, k) = static_cast<uint16_t>(std::stoi(parts[k]));
      ++i;
    } else if (arg == "--path") {
      const auto parts = split(value, ',');
      if (parts.size() != kPathFields) return std::cerr << "--path needs six numbers\n", 2;
      for (size_t k = 0; k < kPathFields; ++k) field(weights, 9 + k) = static_cast<uint16_t>(std::stoi(parts[k]));
      tune_path = true;
      ++i;
    } else if (arg == "--tune") {
      for (const std::string& part : split(value, ',')) {
        const size_t k = static_cast<size_t>(std::stoi(part));
        if (k >= kFields) return std::cerr << "--tune takes places 0 to 14\n", 2;
        only_fields.push_back(k);
      }
      ++i;
    } else if (arg == "--rounds") {
      rounds = std::stoi(value);
      ++i;
    } else if (arg == "--threads") {
      g_threads = static_cast<unsigned>(std::max(1, std::stoi(value)));
      ++i;
    } else if (arg == "--margin") {
      max_margin = static_cast<uint32_t>(std::stoi(value));
      ++i;
    } else if (arg == "--fit") {
      fit = static_cast<size_t>(std::stoi(value));
      ++i;
    } else if (arg == "--evaluate") {
      evaluate_only = true;
    } else {
      return std::cerr << "unknown argument " << arg << "\n", 2;
    }
  }

  std::map<std::string, Corpus> by_name;
  std::ifstream queries(argv[1]);
  for (std::string line; std::getline(queries, line);) {
    const auto parts = split(line, '\t');
    if (parts.size() != 4 || (!only.empty() && !only.count(parts[0]))) continue;
    by_name[parts[0]].queries.push_back(Query{parts[1], parts[2], parts[3] == "tune"});
  }
  std::vector<Corpus> corpora;
  for (auto& [name, corpus] : by_name) {
    corpus.name = name;
    std::ifstream in(std::string(argv[2]) + "/" + name + ".txt");
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) corpus.lines.push_back(line);
    }
    for (const std::string& line : corpus.lines) corpus.views.push_back(line);
    corpora.push_back(std::move(corpus));
  }
  if (corpora.empty()) return std::cerr << "no queries\n", 2;

  report(corpora, weights, "start");
  if (evaluate_only) return 0;
  double best = objective(corpora, weights);
  // same_case_bonus (6) only acts on queries with capitals, which the set has none of.
  std::vector<size_t> tuned = {0, 1, 2, 3, 4, 5, 7, 8};
  if (tune_path) tuned.insert(tuned.end(), {9, 10, 11, 12, 13, 14});
  if (!only_fields.empty()) tuned = only_fields;
  for (int round = 0; round < rounds; ++round) {
    bool moved = false;
    for (size_t k : tuned) {
      for (uint16_t v : neighbours(field(weights, k))) {
        Setting trial = weights;
        field(trial, k) = v;
        const ScoreWeights& w = trial.weights;
        if (w.gap_open_penalty < w.gap_extend_penalty || !trovek::weights_are_valid(w)) continue;
        if (fit > 0 && !trovek::rules::cells_fit_in_bytes(trovek::smart_case_weights("a", w), fit)) continue;
        if (trovek::search::path_margin(trial.path) > max_margin) continue;
        const double score = objective(corpora, trial);
        if (score > best + 1e-9) {
          best = score;
          weights = trial;
          moved = true;
          std::printf("round %d: %s -> %.4f\n", round, show(weights).c_str(), best);
          std::fflush(stdout);
        }
      }
    }
    if (!moved) break;
  }
  report(corpora, weights, "tuned");
  return 0;
}
