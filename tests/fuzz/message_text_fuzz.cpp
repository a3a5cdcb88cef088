// Arbitrary partial messages through the MIME decoder and every preview mode.
#include "message/MessagePreview.h"
#include "message/TCharsetDecoder.h"
#include "message/TMailItem.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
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
