// Unpacking speed of the installation payload's LZHUF beside zlib's inflate, on the same
// 10 MB of mixed data (text, runs, random bytes). Bytes per second count unpacked bytes.
#include "LzhufEncoder.h"
#include "install/LzhufDecoder.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>
#include <zlib.h>

namespace
{
// Builds the bytes on the first call and returns the same array afterwards, so both benchmarks
// unpack identical input.
const QByteArray &MixedData()
{
  static const QByteArray data = [] {
    static const char *const kWords[] = {"mailbox ", "server ", "message ", "the ",  "erase ",
                                         "spam\r\n", "From: ",  "a ",       "rule ", "subject "};
    // The fixed seed repeats the same sequence of draws from run to run.
    QRandomGenerator random(11);
    QByteArray bytes;
    // Each turn adds one whole block: about 12,000 bytes of words, a run of 1 to 4,999 equal
    // bytes, or 8,000 random bytes. The last block can pass 10 MiB, hence the truncation below.
    while (bytes.size() < 10 * 1024 * 1024) {
      switch (random.bounded(3)) {
      case 0:
        for (int i = 0; i < 2000; ++i)
          bytes += kWords[random.bounded(10)];
        break;
      case 1:
        bytes += QByteArray(static_cast<qsizetype>(random.bounded(1, 5000)),
                            static_cast<char>(random.bounded(256)));
        break;
      default:
        for (int i = 0; i < 8000; ++i)
          bytes += static_cast<char>(random.bounded(256));
      }
    }
    bytes.truncate(10 * 1024 * 1024);
    return bytes;
  }();
  return data;
}

void LzhufDecoding(benchmark::State &state)
{
  const QByteArray &data = MixedData();
  const QByteArray packed = LzhufEncode(data);
  QByteArray out(data.size(), Qt::Uninitialized);
  for (auto _ : state) {
    // A decoder is built for each iteration, so its construction counts in the time.
    TLzhufDecoder decoder(packed);
    decoder.decode(out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
  }
  // Compared once after the loop, so the check stays untimed; it sees the last iteration's output.
  if (out != data)
    state.SkipWithError("LZHUF round trip differs");
  state.SetBytesProcessed(state.iterations() * data.size());
  state.counters["packed_ratio"] = double(packed.size()) / data.size();
}

void ZlibInflate(benchmark::State &state)
{
  const QByteArray &data = MixedData();
  // compressBound gives the largest size the packed data can need. compress2 reads packedSize as
  // the buffer's capacity and overwrites it with the length really used.
  uLongf packedSize = compressBound(static_cast<uLong>(data.size()));
  QByteArray packed(static_cast<qsizetype>(packedSize), Qt::Uninitialized);
  compress2(reinterpret_cast<Bytef *>(packed.data()), &packedSize,
            reinterpret_cast<const Bytef *>(data.constData()), static_cast<uLong>(data.size()), 6);
  packed.truncate(static_cast<qsizetype>(packedSize));
  QByteArray out(data.size(), Qt::Uninitialized);
  for (auto _ : state) {
    // uncompress also takes the capacity in and writes the length out through this variable, so it
    // is set again for each iteration.
    uLongf outSize = static_cast<uLongf>(out.size());
    uncompress(reinterpret_cast<Bytef *>(out.data()), &outSize,
               reinterpret_cast<const Bytef *>(packed.constData()), packedSize);
    benchmark::DoNotOptimize(out.data());
  }
  if (out != data)
    state.SkipWithError("zlib round trip differs");
  state.SetBytesProcessed(state.iterations() * data.size());
  state.counters["packed_ratio"] = double(packed.size()) / data.size();
}
} // namespace

BENCHMARK(LzhufDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibInflate)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
