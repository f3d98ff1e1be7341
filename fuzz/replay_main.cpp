// A stand-in for libFuzzer's driver, for targets where libFuzzer is not available (the
// arm64 build, run under an emulator): runs a fuzz target on every file it is given, then
// on mutations of those files, so the NEON back end gets the same checks as the x86-64 ones.
//
//   replay [--mutations=N] [--seed=S] FILE_OR_FOLDER...
//
// Mutations are the simple kinds (byte flips, inserted and erased runs, splices of two
// inputs, a repeated run); a failing input is written to replay-crash-<n> before the
// target aborts, so it can be replayed on any build.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct Rng {
  uint64_t state;
  uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  size_t below(size_t n) { return n == 0 ? 0 : next() % n; }
};

Bytes mutate(const std::vector<Bytes>& inputs, Rng& rng) {
  Bytes out = inputs[rng.below(inputs.size())];
  const int steps = 1 + static_cast<int>(rng.below(4));
  for (int s = 0; s < steps; ++s) {
    switch (rng.below(6)) {
      case 0:
        if (!out.empty()) out[rng.below(out.size())] ^= static_cast<uint8_t>(1u << rng.below(8));
        break;
      case 1:
        if (!out.empty()) out[rng.below(out.size())] = static_cast<uint8_t>(rng.next());
        break;
      case 2: {
        const size_t at = rng.below(out.size() + 1);
        Bytes run(1 + rng.below(16));
        for (auto& b : run) b = static_cast<uint8_t>(rng.next());
        out.insert(out.begin() + static_cast<long>(at), run.begin(), run.end());
        break;
      }
      case 3:
        if (!out.empty()) {
          const size_t at = rng.below(out.size());
          const size_t len = 1 + rng.below(std::min<size_t>(16, out.size() - at));
          out.erase(out.begin() + static_cast<long>(at), out.begin() + static_cast<long>(at + len));
        }
        break;
      case 4: {
        const Bytes& other = inputs[rng.below(inputs.size())];
        const size_t cut = rng.below(out.size() + 1);
        const size_t from = rng.below(other.size() + 1);
        out.resize(cut);
        out.insert(out.end(), other.begin() + static_cast<long>(from), other.end());
        break;
      }
      default:
        if (!out.empty()) {
          const size_t at = rng.below(out.size());
          const size_t len = 1 + rng.below(std::min<size_t>(32, out.size() - at));
          const Bytes run(out.begin() + static_cast<long>(at), out.begin() + static_cast<long>(at + len));
          for (size_t k = 1 + rng.below(20); k > 0; --k)
            out.insert(out.begin() + static_cast<long>(at), run.begin(), run.end());
        }
    }
  }
  if (out.size() > 4096) out.resize(4096);
  return out;
}

void run(const Bytes& input, uint64_t number) {
  // Written first: the target aborts on a finding, and then this file is the reproducer.
  const std::string name = "replay-crash-" + std::to_string(number);
  {
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
  }
  // An exactly-sized heap copy, as libFuzzer hands it over.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[input.size()]);
  if (!input.empty()) std::memcpy(copy.get(), input.data(), input.size());
  LLVMFuzzerTestOneInput(copy.get(), input.size());
  std::filesystem::remove(name);
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t mutations = 0;
  uint64_t seed = 8;
  std::vector<Bytes> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--mutations=", 0) == 0) {
      mutations = std::strtoull(arg.c_str() + 12, nullptr, 10);
    } else if (arg.rfind("--seed=", 0) == 0) {
      seed = std::strtoull(arg.c_str() + 7, nullptr, 10);
    } else if (std::filesystem::is_directory(arg)) {
      for (const auto& entry : std::filesystem::directory_iterator(arg)) {
        if (entry.is_regular_file()) inputs.push_back(read_file(entry.path()));
      }
    } else {
      inputs.push_back(read_file(arg));
    }
  }
  if (inputs.empty()) inputs.emplace_back();
  uint64_t done = 0;
  for (const auto& input : inputs) run(input, done++);
  Rng rng{seed * 0x9E3779B97F4A7C15ull + 1};
  for (uint64_t m = 0; m < mutations; ++m) run(mutate(inputs, rng), done++);
  std::printf("replay: %llu inputs run (%zu given, %llu mutations), no finding\n",
              static_cast<unsigned long long>(done), inputs.size(), static_cast<unsigned long long>(mutations));
  return 0;
}
