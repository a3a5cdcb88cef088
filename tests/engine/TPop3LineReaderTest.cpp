/*
 * Feeds byte chunks to a TPop3LineReader and compares the lines that come out, whatever ends them
 * and wherever a read breaks. Most tests use the Feed that returns a list; one uses the callback
 * form, where returning false stops delivery. An overlong line must come out at kMaxLineLength and
 * leave the following line whole.
 */
#include "engine/TPop3LineReader.h"

#include <gtest/gtest.h>

namespace
{
struct LineCase {
  const char *name;
  QList<QByteArray> chunks;
  QList<QByteArray> lines;
};

// One reader takes all chunks in turn, so a half line or a trailing CR carries over to the next
// call.
QList<QByteArray> FeedAll(TPop3LineReader &reader, const QList<QByteArray> &chunks)
{
  QList<QByteArray> lines;
  for (const QByteArray &chunk : chunks)
    lines += reader.Feed(chunk);
  return lines;
}
} // namespace

TEST(TPop3LineReaderTest, EveryKindOfLineEndEndsOneLine)
{
  // In "crlf split between reads" the LF opening the second chunk belongs to the CR before it and
  // adds no empty line.
  const LineCase cases[] = {
      {"crlf", {"+OK a\r\nb\r\n"}, {"+OK a", "b"}},
      {"lf", {"+OK a\nb\n"}, {"+OK a", "b"}},
      {"cr", {"+OK a\rb\r"}, {"+OK a", "b"}},
      {"mixed", {"a\r\n\nb\r\rc\n"}, {"a", "", "b", "", "c"}},
      {"crlf split between reads", {"a\r", "\nb\r", "\n"}, {"a", "b"}},
      {"cr at end of read then text", {"a\r", "b\r\n"}, {"a", "b"}},
      {"line spread over reads", {"ab", "cd", "\r\n"}, {"abcd"}},
      {"incomplete line is held back", {"a\r\nb"}, {"a"}},
      {"lf lines before a cr lf line", {"a\nb\nc\r\nd\n"}, {"a", "b", "c", "d"}},
      {"cr line before lf lines", {"a\rb\nc\n"}, {"a", "b", "c"}},
  };
  for (const LineCase &c : cases) {
    TPop3LineReader reader;
    EXPECT_EQ(FeedAll(reader, c.chunks), c.lines) << c.name;
  }
}

TEST(TPop3LineReaderTest, OverlongLineIsCutAndTheNextLineIsIntact)
{
  TPop3LineReader reader;
  const QByteArray block(256 * 1024, 'x');
  QList<QByteArray> lines;
  for (int i = 0; i < 12; ++i) // 3 MB without a line end, in pieces
    lines += reader.Feed(block);
  EXPECT_TRUE(lines.isEmpty());
  lines += reader.Feed("tail\r\nnext\r\n");
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0].size(), TPop3LineReader::kMaxLineLength);
  EXPECT_EQ(lines[1], "next");
  // The flag describes the latest line, "next", not the cut one before it.
  EXPECT_FALSE(reader.LastLineCut());
}

TEST(TPop3LineReaderTest, OverlongLineInOneReadIsCutAndAStopDropsTheRest)
{
  TPop3LineReader reader;
  QByteArray data(TPop3LineReader::kMaxLineLength + 10, 'x');
  data += "\r\nsecond\r\nthird\r\n";
  QList<QByteArray> lines;
  reader.Feed(QByteArrayView(data), [&](QByteArrayView line) {
    lines.append(line.toByteArray());
    return lines.size() < 2; // the caller is done with the connection after the second line
  });
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0].size(), TPop3LineReader::kMaxLineLength);
  EXPECT_EQ(lines[1], "second");
  // Reset readies the stopped reader for new data; "third" must not surface in the next result.
  reader.Reset();
  EXPECT_EQ(reader.Feed("next\r\n"), QList<QByteArray>{"next"});
}
