#include "message/TMailItem.h"

#include "message/MessagePreview.h"

#include <utility>

namespace
{

// Each thread that makes previews has its own decoder; it starts from the charset that was in
// force when the text arrived.
TCharsetDecoder &PreviewDecoder(const TCharsetDecoder::TState &charset)
{
  thread_local TCharsetDecoder decoder;
  decoder.Restore(charset);
  return decoder;
}

} // namespace

const QString &TMailItem::Preview() const
{
  if (m_previewPending) {
    m_preview = MakePreview();
    m_previewPending = false;
    m_previewCharset = {};
  } else if (!m_previewUtf8.isNull()) {
    m_preview = PreviewFromUtf8(std::exchange(m_previewUtf8, {}));
  }
  return m_preview;
}

QByteArray TMailItem::PreviewUtf8() const
{
  if (m_previewPending)
    return ListPreviewUtf8(Text, m_previewMode, PreviewDecoder(m_previewCharset));
  if (!m_previewUtf8.isNull())
    return m_previewUtf8;
  return m_preview.toUtf8();
}

void TMailItem::MakePreviewNow(int mode, TCharsetDecoder &decoder)
{
  m_preview.clear();
  m_previewPending = false;
  m_previewCharset = {};
  m_previewUtf8 = ListPreviewUtf8(Text, mode, decoder);
  // Every entry keeps it: no room left over. Shrinking the block gives the room back where
  // it lies, without a copy.
  m_previewUtf8.squeeze();
}

void TMailItem::DeferPreview(int mode, TCharsetDecoder &decoder)
{
  m_preview.clear();
  m_previewUtf8 = QByteArray();
  m_previewPending = true;
  m_previewMode = mode;
  m_previewCharset = decoder.State();
  TakeListPreviewCharset(Text, decoder);
}

void TMailItem::ReplaceText(const QByteArray &text)
{
  (void)Preview();
  Text = text;
  TextLength = int(text.size());
}

QString TMailItem::MakePreview() const
{
  return ListPreviewText(Text, m_previewMode, PreviewDecoder(m_previewCharset));
}

QString TMailItem::ColumnText(int column) const
{
  switch (column) {
  case colCaption:
    return Caption;
  case colPreview:
    return Preview();
  default:
    if (column >= colKind && column <= colNote)
      return Columns[size_t(column - colKind)];
    return QString();
  }
}

void TMailItem::SetColumnText(int column, const QString &text)
{
  if (column >= colKind && column <= colNote)
    Columns[size_t(column - colKind)] = text;
}
