// A small sample of the real candidate corpora for tests that compare two roads to
// the same result. The corpora live outside the repository; tests skip without them.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "trovek/haystack_store.hpp"
#include "trovek/matcher.hpp"

namespace trovek::testing_corpus {

inline std::filesystem::path corpus_dir() {
  if (const char* dir = std::getenv("TROVEK_CORPUS_DIR")) return dir;
  // matcher/tests/ -> the project root -> ../shared/corpus
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "shared" / "corpus";
}

// Every 80th candidate of each corpus, plus the empty and very short haystacks that the
// length floor and the filters must agree on.
inline std::vector<std::string> corpus_sample() {
  std::vector<std::string> sample = {"", "a", "A", "fb", "x", "_", "\xC3\xA9"};
  for (const char* name : {"identifiers.txt", "npm-packages.txt", "paths.txt"}) {
    std::ifstream in(corpus_dir() / name);
    std::string line;
    for (size_t i = 0; std::getline(in, line); ++i) {
      if (i % 80 == 0) sample.push_back(line);
    }
  }
  return sample;
}

// Haystacks in the stores an index keeps: with the tables (summaries and signature planes)
// that let a search skip haystacks unread, and without them (an index asked once).
struct Packed {
  HaystackStore<> with_tables;
  HaystackStore<> without_tables;

  explicit Packed(const std::vector<std::string>& haystacks)
      : with_tables(pack_haystacks(haystacks)), without_tables(pack_haystacks(haystacks, false)) {}
  size_t size() const { return with_tables.size(); }
  PackedHaystacks view(bool tables) const { return tables ? with_tables.view() : without_tables.view(); }
};

}  // namespace trovek::testing_corpus
