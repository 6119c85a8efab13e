// A small deterministic driver for fuzz targets, so that they run briefly in
// every test run without a fuzzing engine:
//   NAME SEED_DIR [--rounds N] [--seconds S]
// Every seed file is tried as it is, then mutated copies of the seeds (bit
// flips, interesting values, truncation, repeats, insertions) are tried until
// the round or time budget is spent. A crash or sanitizer report fails the
// test; the fixed random seed makes every run the same.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

using Bytes = std::vector<uint8_t>;

void Mutate(Bytes& b, std::mt19937& rng) {
  auto pick = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
  static const uint8_t kInteresting[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0x0D, 0x1A, 0x20, 0x2E};
  int steps = 1 + int(rng() % 4);
  for (int s = 0; s < steps; ++s) {
    switch (rng() % 6) {
      case 0:
        if (!b.empty()) b[pick(b.size())] ^= uint8_t(1u << (rng() % 8));
        break;
      case 1:
        if (!b.empty()) b[pick(b.size())] = kInteresting[rng() % sizeof kInteresting];
        break;
      case 2:
        if (b.size() >= 2) {
          size_t at = pick(b.size() - 1);
          uint16_t v = (rng() % 2) ? 0xFFFF : uint16_t(rng());
          b[at] = uint8_t(v);
          b[at + 1] = uint8_t(v >> 8);
        }
        break;
      case 3:
        b.resize(pick(b.size() + 1));
        break;
      case 4:
        if (!b.empty() && b.size() < (1u << 20)) {
          size_t at = pick(b.size()), len = 1 + pick(std::min<size_t>(b.size() - at, 64));
          Bytes chunk(b.begin() + long(at), b.begin() + long(at + len));
          b.insert(b.begin() + long(pick(b.size())), chunk.begin(), chunk.end());
        }
        break;
      default: {
        size_t at = pick(b.size() + 1);
        size_t len = 1 + pick(16);
        Bytes r(len);
        for (auto& x : r) x = uint8_t(rng());
        b.insert(b.begin() + long(at), r.begin(), r.end());
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  if (argc < 2) {
    fprintf(stderr, "usage: %s SEED_DIR [--rounds N] [--seconds S]\n", argv[0]);
    return 2;
  }
  long rounds = 3000;
  double seconds = 20;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (!strcmp(argv[i], "--rounds")) rounds = atol(argv[i + 1]);
    if (!strcmp(argv[i], "--seconds")) seconds = atof(argv[i + 1]);
  }
  std::vector<Bytes> seeds;
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(argv[1], ec))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (seeds.empty()) seeds.push_back(Bytes{});
  for (const Bytes& s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());
  std::mt19937 rng(12345);
  auto start = std::chrono::steady_clock::now();
  long n = 0;
  for (; n < rounds; ++n) {
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > seconds) break;
    Bytes b = seeds[rng() % seeds.size()];
    Mutate(b, rng);
    LLVMFuzzerTestOneInput(b.data(), b.size());
  }
  printf("%s: %zu seeds, %ld mutated inputs, no failure\n", argv[0], seeds.size(), n);
  return 0;
}
