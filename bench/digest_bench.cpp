// Throughput of the program's own MD5 and SHA-1 against OpenSSL's on 64 MiB.
// Compare the bytes_per_second of each pair; the ratio is ours / OpenSSL's.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <random>
#include <vector>

#include "core/md5.h"
#include "core/sha1.h"

namespace {

const std::vector<unsigned char>& Data() {
  static const std::vector<unsigned char> data = [] {
    std::vector<unsigned char> bytes(64u << 20);
    std::mt19937 rng(42);
    for (auto& b : bytes) b = static_cast<unsigned char>(rng());
    return bytes;
  }();
  return data;
}

void BM_OwnMd5(benchmark::State& state) {
  const auto& data = Data();
  for (auto _ : state) {
    Md5Context context;
    Md5Update(context, data.data(), data.size());
    benchmark::DoNotOptimize(Md5HexDigest(context));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void BM_OwnSha1(benchmark::State& state) {
  const auto& data = Data();
  for (auto _ : state) {
    Sha1Context context;
    Sha1Init(context);
    Sha1Update(context, data.data(), data.size());
    Sha1Final(context);
    benchmark::DoNotOptimize(context.digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void OpenSsl(benchmark::State& state, const EVP_MD* md) {
  const auto& data = Data();
  unsigned char out[EVP_MAX_MD_SIZE];
  for (auto _ : state) {
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), out, &size, md, nullptr);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void BM_OpenSslMd5(benchmark::State& state) { OpenSsl(state, EVP_md5()); }
void BM_OpenSslSha1(benchmark::State& state) { OpenSsl(state, EVP_sha1()); }

}  // namespace

BENCHMARK(BM_OwnMd5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSslMd5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OwnSha1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSslSha1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
