/*
 * Checks previews made ahead of the print against the entry's own PreviewUtf8, which serves as the
 * reference throughout. Entries builds the input; a test queues it with Add, calls Finish and
 * looks results up by entry address, so the entries have to outlive the lookups. One test changes
 * the texts between Add and Finish, one stops without waiting, and one adds after the stop.
 */
#include "engine/core/TPreviewsAhead.h"
#include "message/TCharsetDecoder.h"
#include "message/TMailItem.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Entries in the shapes the preview reads differently: plain, HTML, a named charset, and one
// whose preview was made already.
std::vector<std::unique_ptr<TMailItem>> Entries(int count)
{
  // The index modulo 3 picks the text.
  static const QByteArray kTexts[] = {
      "Subject: a\r\n\r\nplain  text\r\nsecond line\r\n",
      "Content-Type: text/html\r\n\r\n<p>Hello <b>there</b> &amp; more</p>\r\n",
      "Content-Type: text/plain; charset=iso-8859-1\r\n\r\ncaf\xE9 au lait\r\n",
  };
  std::vector<std::unique_ptr<TMailItem>> entries;
  TCharsetDecoder decoder;
  for (int i = 0; i < count; ++i) {
    auto entry = std::make_unique<TMailItem>();
    // The number goes behind the body, so that previews handed to the wrong entry can differ:
    // entry 4 is the HTML text ending in 4.
    entry->Text = kTexts[i % 3] + QByteArray::number(i);
    // Halves and thirds cross, so each text meets both modes within six entries.
    entry->DeferPreview(i % 2 == 0 ? 2 : 0, decoder);
    if (i % 7 == 0)
      (void)entry->Preview();
    entries.push_back(std::move(entry));
  }
  return entries;
}

TEST(PreviewsAhead, MakesWhatThePrintWouldOfTheQueuedState)
{
  const auto entries = Entries(300);
  TPreviewsAhead previews;
  for (const auto &entry : entries)
    previews.Add(*entry);
  // The entries change after they were queued: the previews are those of the queued state.
  std::vector<QByteArray> expected;
  for (const auto &entry : entries) {
    // The expected preview has to be taken before ReplaceText in the same pass.
    expected.push_back(entry->PreviewUtf8());
    entry->ReplaceText("Subject: changed\r\n\r\nother\r\n");
  }
  const auto made = previews.Finish(TPreviewsAhead::TStop::WhenAllMade);
  ASSERT_EQ(made.size(), qsizetype(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i)
    EXPECT_EQ(made.value(entries[i].get()), expected[i]) << i;
  EXPECT_TRUE(previews.Finish().isEmpty()); // a second stop has nothing more
}

TEST(PreviewsAhead, StoppingAtOnceLeavesSomeUnmadeNeverAWrongOne)
{
  const auto entries = Entries(3000);
  TPreviewsAhead previews;
  for (const auto &entry : entries)
    previews.Add(*entry);
  const auto made = previews.Finish();
  // How many were made depends on timing, so only the upper bound is fixed.
  EXPECT_LE(made.size(), qsizetype(entries.size()));
  for (const auto &entry : entries) {
    const auto found = made.constFind(entry.get());
    if (found != made.cend()) {
      EXPECT_EQ(found.value(), entry->PreviewUtf8());
    }
  }
}

TEST(PreviewsAhead, AnEntryAddedAfterTheStopIsLeftToThePrint)
{
  const auto entries = Entries(2);
  TPreviewsAhead previews;
  previews.Add(*entries[0]);
  (void)previews.Finish();
  previews.Add(*entries[1]);
  EXPECT_TRUE(previews.Finish().isEmpty());
}

} // namespace
