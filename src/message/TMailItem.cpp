#include "message/TMailItem.h"

#include "message/MessagePreview.h"

const QString &TMailItem::Preview() const
{
  if (m_previewPending) {
    m_preview = MakePreview(*PendingPreview());
    m_previewPending = false;
    m_previewCharset = {};
  }
  return m_preview;
}

QString TMailItem::PreviewCopy() const
{
  return m_previewPending ? MakePreview(*PendingPreview()) : m_preview;
}

void TMailItem::SetPreview(const QString &text)
{
  m_preview = text;
  m_previewPending = false;
  m_previewCharset = {};
}

void TMailItem::DeferPreview(int mode, TCharsetDecoder &decoder)
{
  m_preview.clear();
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

std::optional<TMailItem::TPreviewRecipe> TMailItem::PendingPreview() const
{
  if (!m_previewPending)
    return std::nullopt;
  return TPreviewRecipe{Text, m_previewMode, m_previewCharset};
}

QString TMailItem::MakePreview(const TPreviewRecipe &recipe)
{
  // Each thread that makes previews has its own decoder; it starts from the charset that
  // was in force when the text arrived.
  thread_local TCharsetDecoder decoder;
  decoder.Restore(recipe.Charset);
  return ListPreviewText(recipe.Text, recipe.Mode, decoder);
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
