// One query over the lines of a file, for a caller that asks a file once (`trovek -f`):
// the answer of an index that took the file's lines as given, without building one. The
// file is cut into blocks of kBlockBytes; workers take the next block in order, read it
// with pread into a buffer of their own (reused, so its pages are touched once), close
// the lines up in place and search them straight away, under one shared score bar. Only
// the texts of the entries a block's search keeps are copied out; nothing grows with the
// file but a few bytes per block.
//
// A block holds the lines that start in it (a line starts at 0 or after a newline); its
// last line is read on past the block's end up to its newline. Lines are numbered
// block * kBlockBytes + k while the blocks are searched (increasing in file order, as
// the searches and the bar need), and by their line number once every block has counted
// its lines. As given means: one trailing "\r" dropped, empty lines and duplicates kept.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/module_error.hpp"
#include "core/query.hpp"
#include "core/query_options.hpp"
#include "trovek/terms.hpp"

namespace trovek {

struct FileFilterOptions {
  std::string source = "unknown";  // each match's source
  // When set, the answer tells which lines hold this byte (FileFilterAnswer::holding).
  std::optional<char> holding = std::nullopt;
  size_t block_bytes = size_t{256} << 10;  // tests use small blocks
  // Where the lines start in the file: a descriptor's position (standard input
  // redirected from a file that something read from before).
  uint64_t first_byte = 0;
};

struct FileFilterAnswer {
  std::vector<QueryMatch> matches;
  uint64_t lines = 0;                           // lines in the file
  std::optional<std::vector<uint8_t>> holding;  // per line, 1 when it holds the asked byte, if asked
};

class FileFilter {
 public:
  // The largest file this numbering takes: its numbers must fit 32 bits.
  static uint64_t max_bytes(size_t block_bytes) { return (uint64_t{1} << 32) - 2 * uint64_t{block_bytes}; }
  // How many workers a file of `bytes` should use, at most `threads`.
  static size_t workers_for(uint64_t bytes, size_t threads, size_t block_bytes);

  // `fd` stays open; its `bytes` bytes from options.first_byte on are read (up to the
  // file's size when opened).
  FileFilter(int fd, uint64_t bytes, std::string query, uint32_t limit, QueryOptions query_options,
             FileFilterOptions options, size_t workers);

  size_t workers() const { return workers_; }

  // Runs worker k, on any thread, each k once; true for the call that finished last,
  // result() is then ready.
  bool run_worker(size_t k);
  bool fail_worker(size_t k, ModuleError error);

  Result<FileFilterAnswer>& result() { return *result_; }

 private:
  // What a block left: its line count, which lines hold the byte, its kept entries.
  struct Block {
    uint32_t lines = 0;
    std::vector<uint8_t> holding;
    std::vector<MatchEntry> entries;  // numbered within the file's block numbering
    std::vector<std::string> texts;   // entries[i]'s text
  };
  struct Scratch {
    std::string bytes;  // the block read, then its lines closed up
    std::vector<uint64_t> ends;
  };

  Status search_block(size_t b, Scratch& scratch);
  // Reads the block's bytes (from one byte before it) and its last line's rest.
  Status read_block(size_t b, std::string& bytes, uint64_t& from) const;
  bool finish_worker();
  void merge();

  int fd_;
  uint64_t bytes_;
  std::string needle_;  // trimmed query
  uint32_t limit_;
  QueryOptions query_options_;
  FileFilterOptions options_;
  std::optional<terms::ParsedQuery> parsed_;
  size_t workers_;
  size_t block_count_;
  std::vector<Block> blocks_;
  std::atomic<size_t> next_block_{0};
  SharedScoreBar bar_;
  std::mutex failure_mutex_;
  std::optional<ModuleError> failure_;
  std::atomic<size_t> unfinished_;
  std::optional<Result<FileFilterAnswer>> result_;
};

}  // namespace trovek
