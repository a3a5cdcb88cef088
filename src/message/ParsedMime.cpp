/*
 * Parses a whole message from memory with GMime and gathers the decoded bytes of its text. A
 * multipart top is walked depth first, appending text parts in order; a single part is decoded
 * directly, whatever its content type. Part pointers are borrowed from the parsed message and must
 * not outlive it. Character sets are not converted, so the result can mix them.
 */
#include "message/ParsedMime.h"

#include <gmime/gmime.h>

#include <mutex>

namespace
{

void InitializeGMime()
{
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

// GObject references released at the end of a scope.
template <typename T> struct GObjectRef {
  T *object;
  explicit GObjectRef(T *value) : object(value) {}
  ~GObjectRef()
  {
    if (object != nullptr)
      g_object_unref(object);
  }
  GObjectRef(const GObjectRef &) = delete;
  GObjectRef &operator=(const GObjectRef &) = delete;
};

bool IsAttachment(GMimePart *part)
{
  // A filename alone is enough: an inline text part named notes.txt is left out too.
  return g_mime_part_is_attachment(part) || g_mime_part_get_filename(part) != nullptr;
}

// The part's content with its transfer encoding undone.
QByteArray DecodedContent(GMimePart *part)
{
  GMimeDataWrapper *content = g_mime_part_get_content(part);
  if (content == nullptr)
    return QByteArray();
  GObjectRef<GMimeStream> stream(g_mime_stream_mem_new());
  g_mime_data_wrapper_write_to_stream(content, stream.object);
  GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.object));
  if (bytes == nullptr)
    return QByteArray();
  // Copies the bytes, since the stream owns them and is released on return.
  return QByteArray(reinterpret_cast<const char *>(bytes->data), qsizetype(bytes->len));
}

void CollectTextParts(GMimeObject *object, QByteArray &result, int depth)
{
  // Nesting beyond any real mail is not followed.
  if (object == nullptr || depth > 32)
    return;
  if (GMIME_IS_MULTIPART(object)) {
    GMimeMultipart *multipart = GMIME_MULTIPART(object);
    const int count = g_mime_multipart_get_count(multipart);
    for (int i = 0; i < count; ++i)
      CollectTextParts(g_mime_multipart_get_part(multipart, i), result, depth + 1);
    return;
  }
  // An embedded message is neither a multipart nor a text part, so its text is not collected.
  if (GMIME_IS_TEXT_PART(object) && !IsAttachment(GMIME_PART(object)))
    result += DecodedContent(GMIME_PART(object));
}

} // namespace

std::optional<QByteArray> ParsedMimeBodyText(const QByteArray &message)
{
  InitializeGMime();
  GObjectRef<GMimeStream> stream(
      g_mime_stream_mem_new_with_buffer(message.constData(), size_t(message.size())));
  GObjectRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.object));
  GObjectRef<GMimeMessage> parsed(g_mime_parser_construct_message(parser.object, nullptr));
  if (parsed.object == nullptr)
    return std::nullopt;
  QByteArray body;
  GMimeObject *top = g_mime_message_get_mime_part(parsed.object);
  // A message without a body gives an empty array, distinct from the nullopt of a failed parse.
  if (top == nullptr)
    return body;
  if (GMIME_IS_MULTIPART(top))
    CollectTextParts(top, body, 0);
  else if (GMIME_IS_PART(top) && !IsAttachment(GMIME_PART(top)))
    body = DecodedContent(GMIME_PART(top));
  return body;
}
