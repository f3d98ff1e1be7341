// A file filtered in blocks answers exactly as an index that took the file's lines as given.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/file_filter.hpp"
#include "core/line_addition.hpp"
#include "core/query.hpp"

namespace trovek {
namespace {

// A file of these bytes, removed again when the test ends.
class TempFile {
 public:
  // mkstemp replaces the X's in place, so the name has to be a writable array and is copied into
  // path_ only afterwards. The write leaves the descriptor's offset at the end of the file, and
  // one TempFile serves many filters without a rewind, so an answer must not depend on the offset
  // a filter finds.
  explicit TempFile(const std::string& bytes) {
    char name[] = "/tmp/trovek-file-filter-XXXXXX";
    fd_ = ::mkstemp(name);
    path_ = name;
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  ~TempFile() {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::string path_;
};

// The reference: an index fed the same bytes as given.
SharedIndexPtr index_of(const std::string& bytes) {
  auto index = std::make_shared<SharedIndex>();
  LineOptions options;
  options.as_given = true;
  options.end = true;
  options.source = "file";
  // The addition is set up for one worker, so the single call for worker 0 has to finish it and
  // return true before the result is read.
  LineAddition addition(index, LargeString(bytes.begin(), bytes.end()), options, 1);
  EXPECT_TRUE(addition.run_worker(0));
  EXPECT_TRUE(addition.result().ok());
  return index;
}

Result<FileFilterAnswer> filter(const TempFile& file, size_t bytes, const std::string& query, uint32_t limit,
                                const QueryOptions& options, size_t block_bytes, size_t workers) {
  FileFilterOptions file_options;
  file_options.source = "file";
  // Asks for one flag per line telling whether the line contains this byte. The main test
  // recomputes the flags with find('/') on the index's texts.
  file_options.holding = '/';
  file_options.block_bytes = block_bytes;
  FileFilter job(file.fd(), bytes, query, limit, options, file_options, workers);
  bool last = false;
  // The workers run one after another on this thread, so only the final call's return value
  // counts: it must report that the whole job is finished.
  for (size_t k = 0; k < job.workers(); ++k) last = job.run_worker(k);
  EXPECT_TRUE(last);
  return std::move(job.result());
}

// Paths with shared prefixes and many equal scores, CRLF endings, empty and repeated lines.
std::string mixed_lines(size_t count, unsigned seed) {
  static const char* kParts[] = {"src/",    "lib/", "util", "index", ".ts", "Fb",
                                 "foo_bar", "x",    "\r",   "",      "é",   "api/model"};
  // The seed fixes the bytes, so a failing case comes back the same on every run.
  std::mt19937 random(seed);
  std::string bytes;
  for (size_t i = 0; i < count; ++i) {
    // Zero to four pieces: zero gives an empty line, and a "\r" drawn as the last piece makes a
    // CRLF ending even where a plain newline follows.
    const int parts = static_cast<int>(random() % 5);
    for (int p = 0; p < parts; ++p) bytes += kParts[random() % std::size(kParts)];
    bytes += random() % 7 == 0 ? "\r\n" : "\n";
  }
  return bytes;
}

QueryOptions with_syntax(Scheme scheme = Scheme::kDefault) {
  QueryOptions options;
  options.syntax = terms::Syntax::Extended;
  options.scheme = scheme;
  return options;
}

QueryOptions by_length() {
  QueryOptions options;
  options.tiebreak = Tiebreak::Length;
  return options;
}

TEST(FileFilter, AnswersAsTheIndexOfTheSameLines) {
  struct Case {
    std::string name;
    std::string bytes;
  };
  // Longer than each block size below except the largest: with blocks of 1000 bytes, one such line
  // touches at least three blocks and has to be joined again.
  const std::string long_line(3000, 'a');
  const std::vector<Case> files = {
      {"mixed", mixed_lines(3000, 1)},
      {"no final newline", mixed_lines(200, 2) + "src/util/index.ts"},
      {"lines longer than blocks", "x\n" + long_line + "fb\n" + long_line + "\n\nfoo_bar\n" + long_line + "src/x"},
      {"only newlines", "\n\n\n"},
      {"CRLF only", "\r\n\r\nfb\r\n"},
      {"one line", "foo_bar"},
      {"empty", ""},
  };
  const std::vector<std::pair<std::string, QueryOptions>> queries = {
      {"fb", {}},
      {"srcutil", with_syntax(Scheme::kPath)},
      {"idx", {}},
      {"foo !bar", with_syntax()},
      {"'index ts$", with_syntax(Scheme::kSmart)},
      {"é", {}},
      {"a", by_length()},
      {"x", by_length()},
      {"zzz", {}},
  };
  for (const Case& file : files) {
    TempFile temp(file.bytes);
    SharedIndexPtr index = index_of(file.bytes);
    for (const auto& [query, options] : queries) {
      // The limits 1 and 7 cut the list short, so equal scores must be ordered as the index orders
      // them. 4294967295 is the largest uint32_t, more than any file's line count, so no match is
      // cut off.
      for (uint32_t limit : {1u, 7u, 4294967295u}) {
        Result<std::vector<QueryMatch>> expected = run_query(*index, query, limit, options);
        ASSERT_TRUE(expected.ok());
        // One-byte blocks split "\r\n" and the bytes of "é" across blocks. At 256 KiB each of
        // these files fits in a single block: the mixed one has at most 3000 lines of 38 bytes,
        // 114000 in all.
        for (size_t block_bytes : {size_t{1}, size_t{2}, size_t{3}, size_t{64}, size_t{1000}, size_t{256} << 10}) {
          for (size_t workers : {size_t{1}, size_t{3}}) {
            Result<FileFilterAnswer> got = filter(temp, file.bytes.size(), query, limit, options, block_bytes, workers);
            ASSERT_TRUE(got.ok()) << got.error().message;
            const std::string where = file.name + ", " + query + ", limit " + std::to_string(limit) + ", blocks of " +
                                      std::to_string(block_bytes) + ", " + std::to_string(workers) + " workers";
            EXPECT_EQ(got.value().matches, expected.value()) << where;
            ReadAccess access(*index);
            ASSERT_EQ(got.value().lines, access.state().size()) << where;
            std::vector<uint8_t> holding;
            for (size_t i = 0; i < access.state().size(); ++i) {
              holding.push_back(access.state().text(i).find('/') != std::string_view::npos ? 1 : 0);
            }
            EXPECT_EQ(got.value().holding, holding) << where;
          }
        }
      }
    }
  }
}

TEST(FileFilter, ReadsOnlyTheBytesItWasGiven) {
  // The file grew after its size was taken: the filter answers for the first bytes only.
  TempFile temp("fb\nfoo_bar\nfbx\n");
  // The first 11 bytes are "fb\n" (3) and "foo_bar\n" (8), so "fbx" starts just past the end.
  // Blocks of 4 bytes also cut "foo_bar" in the middle.
  Result<FileFilterAnswer> got = filter(temp, 11, "fb", 10, {}, 4, 2);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got.value().lines, 2u);
  ASSERT_EQ(got.value().matches.size(), 2u);
  EXPECT_EQ(got.value().matches[0].text, "fb");
  EXPECT_EQ(got.value().matches[1].text, "foo_bar");
}

TEST(FileFilter, ReadsTheLinesFromItsFirstByteOn) {
  const std::string bytes = mixed_lines(500, 3);
  TempFile temp(bytes);
  // A start inside a line makes the rest of that line the first line, just as substr does for the
  // reference. Starting at bytes.size() leaves nothing to read.
  for (size_t first : {size_t{0}, size_t{1}, size_t{17}, bytes.size() / 2, bytes.size()}) {
    SharedIndexPtr index = index_of(bytes.substr(first));
    Result<std::vector<QueryMatch>> expected = run_query(*index, "fb", 4294967295u);
    ASSERT_TRUE(expected.ok());
    FileFilterOptions options;
    options.source = "file";
    options.block_bytes = 100;
    options.first_byte = first;
    // The size passed is the number of bytes left from first_byte on, not the size of the file;
    // the two must change together.
    FileFilter job(temp.fd(), bytes.size() - first, "fb", 4294967295u, {}, options, 2);
    job.run_worker(0);
    ASSERT_TRUE(job.run_worker(1));
    ASSERT_TRUE(job.result().ok());
    EXPECT_EQ(job.result().value().matches, expected.value()) << "from byte " << first;
    ReadAccess access(*index);
    EXPECT_EQ(job.result().value().lines, access.state().size()) << "from byte " << first;
  }
}

TEST(FileFilter, ReportsAReadFailure) {
  // A descriptor open for writing only cannot be read.
  char name[] = "/tmp/trovek-file-filter-XXXXXX";
  const int fd = ::mkstemp(name);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "fb\nfb\n", 6), 6);
  // The second descriptor is opened by name, so this must come before the unlink. The file then
  // lives on until that descriptor is closed, and no later assertion can leave it behind in /tmp.
  const int write_only = ::open(name, O_WRONLY);
  ::unlink(name);
  ::close(fd);
  ASSERT_GE(write_only, 0);
  FileFilter job(write_only, 6, "fb", 10, {}, {}, 1);
  // A failed read still ends the job: the worker returns true, and the failure shows only in the
  // result.
  ASSERT_TRUE(job.run_worker(0));
  ASSERT_FALSE(job.result().ok());
  EXPECT_NE(job.result().error().message.find("cannot read the file"), std::string::npos);
  ::close(write_only);
}

}  // namespace
}  // namespace trovek
