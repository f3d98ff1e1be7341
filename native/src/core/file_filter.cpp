/*
 * Finds the lines of an open file that match a query, working through the file in fixed-size byte
 * blocks. Workers claim block numbers from one shared counter and search each block with their own
 * scratch buffer, so blocks finish in no set order. A line belongs to the block holding its first
 * byte, which lets neighbouring blocks split the file without talking to each other. The last
 * worker to finish merges the per-block results, turning block-local places into line numbers, or
 * passes on the first failure kept.
 */
#include "core/file_filter.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <type_traits>
#include <variant>

#include "core/merge_into.hpp"
#include "core/unicode/unicode.hpp"

namespace trovek {

namespace {

// Bytes read at a time past a block's end while its last line goes on.
constexpr size_t kTailBytes = size_t{64} << 10;

ModuleError read_error(int error) {
  return ModuleError{kStatusGenericFailure, std::string("cannot read the file: ") + std::strerror(error)};
}

// Appends the bytes [from, to) after the file's byte `base` to `bytes`, fewer where the
// file ends before `to`.
Status append_range(int fd, uint64_t base, uint64_t from, uint64_t to, std::string& bytes) {
  // The buffer grows to the full request first and is cut back to the bytes actually read on both
  // ways out, so callers can tell a short read from its size.
  const size_t old_size = bytes.size();
  bytes.resize(old_size + static_cast<size_t>(to - from));
  size_t got = 0;
  while (from + got < to) {
    const ssize_t n = ::pread(fd, bytes.data() + old_size + got, static_cast<size_t>(to - from - got),
                              static_cast<off_t>(base + from + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved before the resize and the unlock of control to other calls, as errno may change
      // under them.
      const int error = errno;
      bytes.resize(old_size + got);
      return read_error(error);
    }
    if (n == 0) break;  // the file is shorter than it was
    got += static_cast<size_t>(n);
  }
  bytes.resize(old_size + got);
  return {};
}

const char* find_byte(const char* from, const char* to, char byte) {
  return static_cast<const char*>(std::memchr(from, byte, static_cast<size_t>(to - from)));
}

}  // namespace

size_t FileFilter::workers_for(uint64_t bytes, size_t threads, size_t block_bytes) {
  // Rounded up, then held between 1 and `threads`: 10 bytes in blocks of 4 make 3 blocks, so 8
  // threads give 3 workers. An empty file still gets one, since a worker has to finish for the
  // merge to run.
  const uint64_t blocks = (bytes + block_bytes - 1) / block_bytes;
  return static_cast<size_t>(std::max<uint64_t>(1, std::min<uint64_t>(threads, blocks)));
}

// Several members are computed from others: parsed_ from needle_, block_count_ from options_,
// blocks_ from block_count_, unfinished_ from workers_. Initialization follows the order of
// declaration in the class, so each source must be declared before what is built from it.
FileFilter::FileFilter(int fd, uint64_t bytes, std::string query, uint32_t limit, QueryOptions query_options,
                       FileFilterOptions options, size_t workers)
    : fd_(fd),
      bytes_(bytes),
      needle_(unicode::trim_white_space(query)),
      limit_(limit),
      query_options_(query_options),
      options_(std::move(options)),
      parsed_(query_options.syntax ? std::optional(terms::parse(needle_, *query_options.syntax)) : std::nullopt),
      workers_(std::max<size_t>(1, workers)),
      block_count_(static_cast<size_t>((bytes + options_.block_bytes - 1) / options_.block_bytes)),
      blocks_(block_count_),
      bar_(limit),
      unfinished_(workers_) {}

// Returns true only for the worker that finished last and so ran the merge. Relaxed order is
// enough for the counter, which only hands out block numbers; the results are published by
// finish_worker().
bool FileFilter::run_worker(size_t) {
  Scratch scratch;
  for (size_t b; (b = next_block_.fetch_add(1, std::memory_order_relaxed)) < block_count_;) {
    Status searched = search_block(b, scratch);
    if (!searched.ok()) {
      std::lock_guard lock(failure_mutex_);
      if (!failure_) failure_ = std::move(searched).error();
      next_block_.store(block_count_, std::memory_order_relaxed);  // the others stop too
      break;
    }
  }
  return finish_worker();
}

// Stands in for the finish of a worker that did not reach finish_worker() itself: unfinished_ must
// drop exactly once per worker, or the merge runs early or not at all.
bool FileFilter::fail_worker(size_t, ModuleError error) {
  {
    std::lock_guard lock(failure_mutex_);
    if (!failure_) failure_ = std::move(error);
  }
  return finish_worker();
}

bool FileFilter::finish_worker() {
  // acq_rel: the last one sees every block the others left.
  if (unfinished_.fetch_sub(1, std::memory_order_acq_rel) != 1) return false;
  merge_into(
      result_, [this] { merge(); }, "unknown failure while merging the file's matches");
  return true;
}

Status FileFilter::read_block(size_t b, std::string& bytes, uint64_t& from) const {
  const uint64_t start = uint64_t{b} * options_.block_bytes;
  // With blocks of 100 bytes, block 2 reads [199, 300): one borrowed byte, then its own 100.
  from = b == 0 ? 0 : start - 1;  // the byte before tells whether a line starts at `start`
  const uint64_t end = std::min(bytes_, start + options_.block_bytes);
  bytes.clear();
  TROVEK_TRY(append_range(fd_, options_.first_byte, from, end, bytes));
  return {};
}

Status FileFilter::search_block(size_t b, Scratch& scratch) {
  std::string& bytes = scratch.bytes;
  uint64_t from = 0;
  TROVEK_TRY(read_block(b, bytes, from));
  Block& block = blocks_[b];
  // In the buffer: the block's own bytes are [owned_begin, owned_end).
  const size_t owned_begin = b == 0 ? 0 : 1;
  // Clamped to what was read, in case the file has shrunk.
  const size_t owned_end =
      std::min(bytes.size(), static_cast<size_t>(std::min(bytes_, (uint64_t{b} + 1) * options_.block_bytes) - from));
  if (owned_end <= owned_begin) return {};
  size_t first = owned_begin;
  if (b > 0 && bytes[0] != '\n') {
    const char* newline = find_byte(bytes.data() + owned_begin, bytes.data() + owned_end, '\n');
    if (newline == nullptr) return {};  // a line from an earlier block goes on through this one
    first = static_cast<size_t>(newline - bytes.data()) + 1;
  }
  // The newline found was the block's last own byte, so the next line starts in the next block,
  // which sees that newline as its borrowed byte.
  if (first >= owned_end) return {};
  // The last line that starts here runs on to its newline.
  if (bytes[owned_end - 1] != '\n') {
    uint64_t read_to = from + bytes.size();
    while (read_to < bytes_) {
      const size_t before = bytes.size();
      TROVEK_TRY(append_range(fd_, options_.first_byte, read_to, std::min(bytes_, read_to + kTailBytes), bytes));
      // No growth means the file ended early; without this the loop would never advance.
      if (bytes.size() == before) break;
      read_to = from + bytes.size();
      if (const char* newline = find_byte(bytes.data() + before, bytes.data() + bytes.size(), '\n')) {
        bytes.resize(static_cast<size_t>(newline - bytes.data()) + 1);
        break;
      }
    }
  }

  // The lines closed up in place, each without its newline and one trailing "\r".
  std::vector<uint64_t>& ends = scratch.ends;
  ends.clear();
  char* const data = bytes.data();
  const char* const data_end = data + bytes.size();
  size_t written = 0;
  // Only the start of a line is tested against owned_end, so the last one may run into the tail.
  // Empty lines are kept as zero-length entries, since line numbers count them. "a\r\nbc\n"
  // becomes "abc" with ends 1 and 3.
  for (size_t at = first; at < owned_end;) {
    const char* newline = find_byte(data + at, data_end, '\n');
    const size_t line_end = newline == nullptr ? bytes.size() : static_cast<size_t>(newline - data);
    size_t length = line_end - at;
    if (length > 0 && data[at + length - 1] == '\r') --length;
    // Tested before the move below, which may overwrite the line's original bytes.
    if (options_.holding) {
      block.holding.push_back(find_byte(data + at, data + at + length, *options_.holding) != nullptr ? 1 : 0);
    }
    // `written` never passes `at`, so lines not yet read stay intact; source and target may
    // overlap, hence memmove.
    std::memmove(data + written, data + at, length);
    written += length;
    ends.push_back(written);
    at = line_end + 1;
  }
  // Set before the early return, because the merge needs the line count of blocks without matches
  // too.
  block.lines = static_cast<uint32_t>(ends.size());
  if (needle_.empty() || limit_ == 0 || ends.empty()) return {};

  PackedHaystacks haystacks;
  haystacks.bytes = data;
  haystacks.ends = ends.data();
  haystacks.count = ends.size();
  // The block's first byte serves as a provisional number base. Each line takes up at least one
  // byte of its block, so numbers from different blocks cannot collide and still follow file order
  // before line counts are known.
  const uint64_t offset = uint64_t{b} * options_.block_bytes;
  const MatcherOptions matcher = matcher_options(query_options_, needle_);
  std::vector<MatchEntry> entries;
  if (parsed_) {
    auto search = terms::TermsSearch::create(needle_, *parsed_, matcher, limit_, &bar_);
    if (!search.ok()) return ModuleError{kStatusGenericFailure, search.error().message};
    if (auto error = search.value().search(haystacks, offset))
      return ModuleError{kStatusGenericFailure, error->message};
    entries = std::move(search).value().take();
  } else {
    auto search = search::TopSearch::create(needle_, matcher, limit_, &bar_);
    if (!search.ok()) return ModuleError{kStatusGenericFailure, search.error().message};
    if (auto error = search.value().search(haystacks, offset))
      return ModuleError{kStatusGenericFailure, error->message};
    entries = std::move(search).value().take();
  }
  // Copied out, as the haystacks point into the scratch buffer that this worker's next block
  // reuses.
  block.texts.reserve(entries.size());
  for (const MatchEntry& entry : entries) {
    block.texts.emplace_back(haystacks[static_cast<size_t>(entry.index - offset)]);
  }
  block.entries = std::move(entries);
  return {};
}

// Runs once, after every worker has finished, so it reads failure_ and the blocks without a lock.
void FileFilter::merge() {
  if (failure_) {
    result_.emplace(*failure_);
    return;
  }
  FileFilterAnswer answer;
  if (options_.holding) answer.holding.emplace();
  // A block's entries are renumbered by line: the lines of the blocks before it, plus
  // its place in its block.
  struct Kept {
    MatchEntry entry;
    std::string* text;
  };
  std::vector<Kept> kept;
  const Tiebreak tiebreak = answer_tiebreak(query_options_, needle_, parsed_);
  for (size_t b = 0; b < block_count_; ++b) {
    Block& block = blocks_[b];
    const uint64_t offset = uint64_t{b} * options_.block_bytes;
    for (size_t i = 0; i < block.entries.size(); ++i) {
      MatchEntry entry = block.entries[i];
      // With blocks of 100 bytes and 7 lines before block 2, provisional index 203 becomes 7 +
      // (203 - 200) = 10. answer.lines therefore grows only after the block's entries are
      // renumbered.
      entry.index = static_cast<uint32_t>(answer.lines + (entry.index - offset));
      kept.push_back({entry, &block.texts[i]});
    }
    answer.lines += block.lines;
    if (answer.holding) answer.holding->insert(answer.holding->end(), block.holding.begin(), block.holding.end());
  }
  // As an index orders them: by score, equal scores by line (or by length, then line).
  std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.entry.index < b.entry.index; });
  std::stable_sort(kept.begin(), kept.end(), [&](const Kept& a, const Kept& b) {
    if (a.entry.score != b.entry.score) return a.entry.score > b.entry.score;
    return tiebreak == Tiebreak::Length && a.text->size() < b.text->size();
  });
  // Each block may have kept up to its own best matches, so the limit is applied again across the
  // file.
  const size_t count = std::min<size_t>(limit_, kept.size());
  answer.matches.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    answer.matches.push_back(
        QueryMatch{std::move(*kept[i].text), options_.source, kept[i].entry.score, kept[i].entry.exact});
  }
  // Done after the cut, so positions are worked out only for the matches returned; a failure here
  // replaces the whole answer.
  if (Status added = add_positions(answer.matches, needle_, query_options_); !added.ok()) {
    result_.emplace(std::move(added).error());
    return;
  }
  result_.emplace(std::move(answer));
}

}  // namespace trovek
