// Arbitrary partial messages through the MIME decoder and every preview mode. Where our own
// multipart reader takes a message, it must give what the full MIME parser gives.
#include "message/MessagePreview.h"
#include "message/MimeText.h"
#include "message/MimeWalker.h"
#include "message/TCharsetDecoder.h"
#include "message/TMailItem.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{

void CompareWalkerWithParser(const QByteArray &text)
{
  const std::optional<QByteArray> walked = WalkMultipartText(text);
  if (!walked)
    return;
  const std::optional<QByteArray> parsed = ParsedMimeBodyText(text);
  if (parsed && *parsed == *walked)
    return;
  std::fprintf(stderr, "walker: %s\nparser: %s\n", walked->toHex().constData(),
               parsed ? parsed->toHex().constData() : "(none)");
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
  CompareWalkerWithParser(text);
  static TCharsetDecoder decoder;
  TMailItem entry;
  entry.Text = text;
  entry.Lines = 25;
  entry.Size = 1000;
  for (int mode = 0; mode < 4; ++mode) {
    DecodeMessageText(entry, text, mode % 2 == 0, mode, decoder);
    PreviewPaneText(entry, mode, 30, decoder);
  }
  return 0;
}
