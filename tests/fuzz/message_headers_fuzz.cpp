// Arbitrary text as a received header block: header lookup and the whole entry parser.
#include "message/AddWithParsing.h"
#include "message/HeaderParsing.h"
#include "message/TCharsetDecoder.h"
#include "message/TMailItem.h"
#include "message/TMessageLists.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
  // At most 64 lookups, which bounds the work on a text full of such headers; a null result ends
  // the loop sooner.
  for (int index = 0, guard = 0; guard < 64 && !FindHeader(text, "received:", index).isNull();
       ++guard) {
  }

  static TCharsetDecoder decoder;
  TMessageLists lists;
  TMailItemOwner owner;
  TParseContext context{lists, decoder, {}, {}};
  context.Settings.ResortOnAdding = true;
  // The same text is added four times to the same lists and owner, numbered 1 to 4, so later modes
  // meet the entries of earlier ones.
  for (int mode = 0; mode < 4; ++mode) {
    context.Settings.DecodeText = mode;
    TMessageSource source;
    source.Text = text;
    source.MailboxName = QStringLiteral("box");
    source.MsgNum = mode + 1;
    AddWithParsing(source, owner, context);
  }
  // Set before the rebuild, which then runs over whatever the four passes added.
  lists.ColumnClicked = -1;
  lists.RebuildShownList();
  return 0;
}
