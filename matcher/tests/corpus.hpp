// A small sample of the real candidate corpora for tests that compare two roads to
// the same result. The corpora live outside the repository; tests skip without them.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "trovek/matcher.hpp"

namespace trovek::testing_corpus {

inline std::filesystem::path corpus_dir() {
  if (const char* dir = std::getenv("TROVEK_CORPUS_DIR")) return dir;
  // matcher/tests/ -> the project root -> ../shared/corpus
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path() /
         "shared" / "corpus";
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

// Haystacks laid end to end, with their signatures, as an index stores them.
struct Packed {
  std::string bytes;
  std::vector<uint64_t> ends;
  std::vector<uint64_t> signatures;
  std::vector<CandidateSummary> summaries;
  std::vector<uint64_t> planes;

  explicit Packed(const std::vector<std::string>& haystacks) : planes(SignaturePlanes::words_for(haystacks.size())) {
    for (const std::string& h : haystacks) {
      bytes += h;
      ends.push_back(bytes.size());
      signatures.push_back(byte_signature(h));
      summaries.push_back(candidate_summary(h));
      SignaturePlanes::write(planes.data(), ends.size() - 1, h, summaries.back());
    }
  }
  // The signatures bit-sliced, as an index stores them.
  PackedHaystacks view_planes() const {
    PackedHaystacks view{bytes.data(), ends.data(), nullptr, ends.size(), 0, summaries.data()};
    view.planes.words = planes.data();
    return view;
  }
  // Signatures and summaries come together, as an index stores them.
  PackedHaystacks view(bool with_signatures) const {
    return {bytes.data(), ends.data(), with_signatures ? signatures.data() : nullptr, ends.size(), 0,
            with_signatures ? summaries.data() : nullptr};
  }
};

}  // namespace trovek::testing_corpus
