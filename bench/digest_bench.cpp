// The program's own MD5 and SHA-1 against OpenSSL's on 64 MiB, each pair timed
// in turn within one benchmark so that both see the same machine. The counter
// `ratio` is the median over the iterations of ours / OpenSSL's time (goals:
// MD5 <= 1.2, SHA-1 on the CPU's SHA extensions <= 1.5); `ours_ms` and
// `openssl_ms` are the medians of each. A digest that differs from OpenSSL's
// fails the benchmark, and the program then exits non-zero.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "bench_main.h"
#include "core/md5.h"
#include "core/sha1.h"
#include "core/sha1_code_path.h"

namespace {

// 64 MiB (64 << 20 = 67108864 bytes), each byte the low 8 bits of one draw of a fixed-seed
// generator, so every run hashes the same data; built on the first call and shared afterwards.
const std::vector<unsigned char>& Data() {
  static const std::vector<unsigned char> data = [] {
    std::vector<unsigned char> bytes(64u << 20);
    std::mt19937 rng(42);
    for (auto& b : bytes) b = static_cast<unsigned char>(rng());
    return bytes;
  }();
  return data;
}

// size counts the used bytes, and == compares only those, so bytes past size never matter.
struct Digest {
  unsigned char bytes[EVP_MAX_MD_SIZE] = {};
  unsigned size = 0;
  bool operator==(const Digest& other) const {
    return size == other.size && std::memcmp(bytes, other.bytes, size) == 0;
  }
};

Digest OwnMd5(const std::vector<unsigned char>& data) {
  Md5Context context;
  Md5Update(context, data.data(), data.size());
  Md5Final(context);
  Digest digest;
  // MD5 digests are 16 bytes.
  std::memcpy(digest.bytes, context.digest, 16);
  digest.size = 16;
  return digest;
}

Digest OwnSha1(const std::vector<unsigned char>& data) {
  Sha1Context context;
  Sha1Init(context);
  Sha1Update(context, data.data(), data.size());
  Sha1Final(context);
  Digest digest;
  // SHA-1 digests are 20 bytes.
  std::memcpy(digest.bytes, context.digest, 20);
  digest.size = 20;
  return digest;
}

Digest OpenSsl(const EVP_MD* md, const std::vector<unsigned char>& data) {
  Digest digest;
  // EVP_Digest writes the digest length into size, so the comparison uses OpenSSL's own length.
  EVP_Digest(data.data(), data.size(), digest.bytes, &digest.size, md, nullptr);
  return digest;
}

// For an even count this takes the upper middle value: {3, 1, 2, 4} sorts to {1, 2, 3, 4} and
// gives 3. An empty list gives 0.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Only the call to f is timed, including the copy of its Digest into out.
template <typename F>
double MillisecondsOf(F&& f, Digest& out) {
  const auto start = std::chrono::steady_clock::now();
  out = f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Ours always runs before OpenSSL within an iteration. ratio is the median of per-iteration
// ratios, not the ratio of the two medians; the first mismatching digest ends the benchmark with
// an error.
template <typename Own>
void OursAgainstOpenSsl(benchmark::State& state, Own own, const EVP_MD* md) {
  const auto& data = Data();
  std::vector<double> ours, theirs, ratios;
  for (auto _ : state) {
    Digest a, b;
    const double ownMs = MillisecondsOf([&] { return own(data); }, a);
    const double openSslMs = MillisecondsOf([&] { return OpenSsl(md, data); }, b);
    if (!(a == b)) {
      state.SkipWithError("the digest differs from OpenSSL's");
      return;
    }
    ours.push_back(ownMs);
    theirs.push_back(openSslMs);
    ratios.push_back(ownMs / openSslMs);
  }
  // Counts both digests of each iteration: 9 iterations of 64 MiB twice give 1152 MiB.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size() * 2));
  state.counters["ours_ms"] = Median(ours);
  state.counters["openssl_ms"] = Median(theirs);
  state.counters["ratio"] = Median(ratios);
}

void BM_Md5VsOpenSsl(benchmark::State& state) { OursAgainstOpenSsl(state, &OwnMd5, EVP_md5()); }

void BM_Sha1VsOpenSsl(benchmark::State& state, Sha1CodePath path) {
  // A false return means the requested path can't be used, and the benchmark is skipped.
  if (!Sha1UseCodePath(path)) {
    state.SkipWithError("this CPU has no SHA extensions");
    return;
  }
  OursAgainstOpenSsl(state, &OwnSha1, EVP_sha1());
  // Afterwards the SHA extensions are selected when the CPU has them and the portable path
  // otherwise, so later benchmarks do not inherit the forced path.
  Sha1UseCodePath(Sha1CpuHasShaExtensions() ? Sha1CodePath::kShaExtensions : Sha1CodePath::kPortable);
}

void BM_Sha1ShaExtensionsVsOpenSsl(benchmark::State& state) { BM_Sha1VsOpenSsl(state, Sha1CodePath::kShaExtensions); }
void BM_Sha1PortableVsOpenSsl(benchmark::State& state) { BM_Sha1VsOpenSsl(state, Sha1CodePath::kPortable); }

}  // namespace

// Nine iterations, so each median is the fifth sorted value.
BENCHMARK(BM_Md5VsOpenSsl)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_Sha1ShaExtensionsVsOpenSsl)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_Sha1PortableVsOpenSsl)->Unit(benchmark::kMillisecond)->Iterations(9);

int main(int argc, char** argv) { return bench::RunBenchmarks(argc, argv); }
