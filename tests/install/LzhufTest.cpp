// The packer and the installer's decoder against each other, on the data that strains a
// coder: nothing, one byte, runs longer than a copy, bytes with no pattern, a long text that
// makes the model halve its counts many times, and copies reaching into the blanks the ring
// starts with.
#include "LzhufEncoder.h"
#include "install/LzhufDecoder.h"
#include "install/LzhufModel.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace
{
QByteArray RandomBytes(qsizetype size, quint32 seed)
{
  QRandomGenerator random(seed);
  QByteArray bytes(size, Qt::Uninitialized);
  for (char &c : bytes)
    c = static_cast<char>(random.bounded(256));
  return bytes;
}

QByteArray Text(qsizetype size)
{
  static const char *const kWords[] = {"mailbox ", "server ", "message ", "the ",  "erase ",
                                       "spam\r\n", "From: ",  "a ",       "rule ", "subject "};
  QRandomGenerator random(7);
  QByteArray text;
  while (text.size() < size)
    text += kWords[random.bounded(10)];
  text.truncate(size);
  return text;
}

struct TRoundTrip {
  const char *Name;
  QByteArray Data;
};

class LzhufRoundTrip : public testing::TestWithParam<TRoundTrip>
{
};

TEST_P(LzhufRoundTrip, PackedDataUnpacksToTheSameBytes)
{
  const QByteArray &data = GetParam().Data;
  const QByteArray packed = LzhufEncode(data);
  bool overran = true;
  EXPECT_EQ(LzhufDecode(packed, data.size(), &overran), data);
  EXPECT_FALSE(overran);
}

INSTANTIATE_TEST_SUITE_P(
    EdgeData, LzhufRoundTrip,
    testing::Values(TRoundTrip{"empty", {}}, TRoundTrip{"one_byte", "x"},
                    TRoundTrip{"blanks_only", QByteArray(5000, ' ')},
                    TRoundTrip{"long_run", QByteArray(100000, 'a')},
                    TRoundTrip{"all_byte_values",
                               [] {
                                 QByteArray b;
                                 for (int r = 0; r < 3; ++r)
                                   for (int i = 0; i < 256; ++i)
                                     b.append(static_cast<char>(i));
                                 return b;
                               }()},
                    TRoundTrip{"random", RandomBytes(200000, 1)},
                    TRoundTrip{"text_1mb", Text(1 << 20)},
                    TRoundTrip{"far_copies", RandomBytes(4000, 2).repeated(5)}),
    [](const testing::TestParamInfo<TRoundTrip> &p) { return std::string(p.param.Name); });

TEST(Lzhuf, PacksRepetitiveDataAndStaysCloseOnNoise)
{
  EXPECT_LT(LzhufEncode(Text(1 << 20)).size(), (1 << 20) / 2);
  EXPECT_LT(LzhufEncode(QByteArray(100000, 'a')).size(), 3000);
  const QByteArray noise = RandomBytes(100000, 3);
  EXPECT_LT(LzhufEncode(noise).size(), noise.size() * 102 / 100);
}

TEST(Lzhuf, DecodingInPiecesGivesTheSameBytes)
{
  const QByteArray data = Text(50000) + QByteArray(3000, 'z') + RandomBytes(3000, 4);
  const QByteArray packed = LzhufEncode(data);
  TLzhufDecoder decoder(packed);
  QByteArray out(data.size(), '\0');
  // Odd piece sizes end pieces in the middle of copies.
  qsizetype at = 0;
  for (qsizetype piece = 1; at < out.size(); piece = piece * 3 % 8197 + 1) {
    const qsizetype n = std::min(piece, out.size() - at);
    decoder.decode(out.data() + at, n);
    at += n;
  }
  EXPECT_EQ(out, data);
  EXPECT_EQ(decoder.packedBytesRead(), packed.size());
}

TEST(Lzhuf, AskingForMoreThanThePackedDataHoldsIsNoticed)
{
  const QByteArray data = Text(10000);
  const QByteArray packed = LzhufEncode(data);
  bool overran = false;
  LzhufDecode(packed, data.size() * 2, &overran);
  EXPECT_TRUE(overran);
  // Zero bytes past the end decode too, without reading outside the buffer.
  const QByteArray fromNothing = LzhufDecode({}, 100, &overran);
  EXPECT_EQ(fromNothing.size(), 100);
  EXPECT_TRUE(overran);
}

// The position code must be a complete prefix code, or some lead byte would decode to
// nothing.
TEST(Lzhuf, PositionCodeCoversEveryLeadByteOnce)
{
  int covered = 0;
  for (int upper = 0; upper < 64; ++upper) {
    const int length = Lzhuf::PositionCodeLength(upper);
    const int code = Lzhuf::PositionCode(upper);
    for (int b = code; b < code + (1 << (8 - length)); ++b) {
      EXPECT_EQ(Lzhuf::PositionFromByte(b), upper);
      ++covered;
    }
  }
  EXPECT_EQ(covered, 256);
  EXPECT_EQ(Lzhuf::PositionCodeLength(0), 3);
  EXPECT_EQ(Lzhuf::PositionCodeLength(63), 8);
}
} // namespace
