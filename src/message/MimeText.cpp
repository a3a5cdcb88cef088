#include "message/MimeText.h"
#include "message/HexDigit.h"

#include "message/FindBytes.h"
#include "message/HeaderParsing.h"
#include "message/MimeWalker.h"
#include "message/ParsedMime.h"

#include <cstring>

namespace
{

QByteArray QuotedPrintableDecode(const QByteArray &body)
{
  // Written through a pointer: appending byte by byte costs more than the decoding.
  QByteArray result(body.size(), Qt::Uninitialized);
  char *out = result.data();
  const char *in = body.constData();
  const qsizetype size = body.size();
  for (qsizetype i = 0; i < size; ++i) {
    const char c = in[i];
    if (c != '=') {
      *out++ = c;
      continue;
    }
    if (i + 1 < size && in[i + 1] == '\n') {
      i += 1; // soft line break
    } else if (i + 2 < size && in[i + 1] == '\r' && in[i + 2] == '\n') {
      i += 2;
    } else if (i + 2 < size && HexValue(in[i + 1]) >= 0 && HexValue(in[i + 2]) >= 0) {
      *out++ = char(HexValue(in[i + 1]) * 16 + HexValue(in[i + 2]));
      i += 2;
    } else {
      *out++ = c;
    }
  }
  result.truncate(out - result.constData());
  return result;
}

// Whether every line of the header block is a "Name:" line or a folded continuation, with no
// empty line and no CR CR in it, so that the block means the same to us as to the full parser.
bool IsPlainHeaderBlock(const QByteArray &headers)
{
  const char *data = headers.constData();
  const qsizetype size = headers.size();
  qsizetype start = 0;
  while (start < size) {
    const auto *lf =
        static_cast<const char *>(std::memchr(data + start, '\n', size_t(size - start)));
    const qsizetype end = lf != nullptr ? lf - data : size;
    const char first = data[start];
    if (first != ' ' && first != '\t') {
      // An empty line has no colon either.
      const auto *colon =
          static_cast<const char *>(std::memchr(data + start, ':', size_t(end - start)));
      if (colon == nullptr || colon == data + start)
        return false;
      for (const char *c = data + start; c < colon; ++c) {
        if (*c <= ' ' || *c > '~')
          return false;
      }
    }
    for (const char *cr = data + start;
         (cr = static_cast<const char *>(std::memchr(cr, '\r', size_t(data + end - cr)))) !=
         nullptr;
         ++cr) {
      if (cr + 1 < data + end && cr[1] == '\r')
        return false;
    }
    start = end + 1;
  }
  return true;
}

enum class TTransfer { Plain, QuotedPrintable, Base64 };

struct TSinglePart {
  qsizetype BodyStart = 0;
  TTransfer Transfer = TTransfer::Plain;
};

// Most messages are a single text part: those we decode without building a MIME tree.
// Anything else (multipart, attachments, odd header blocks) goes to GMime.
std::optional<TSinglePart> SinglePartShape(const QByteArray &message)
{
  if (message.startsWith("\r\n") || message.startsWith('\n'))
    return std::nullopt;
  const qsizetype split = FindBytes(message, "\r\n\r\n");
  if (split < 0)
    return std::nullopt;
  // The header block where it lies: it is only read here.
  const QByteArray headers = QByteArray::fromRawData(message.constData(), split + 2);
  static constexpr QByteArrayView kKeys[] = {
      "content-type:", "content-disposition:", "content-transfer-encoding:"};
  QByteArray values[3];
  FindHeaders(headers, kKeys, values, 3);
  const QByteArray type = values[0].trimmed().toLower();
  if (type.startsWith("multipart/") || type.startsWith("message/") || type.contains("name=") ||
      (!type.isEmpty() && !type.startsWith("text/")) || !values[1].isEmpty() ||
      !IsPlainHeaderBlock(headers)) // last: most messages that fail, fail on their type
    return std::nullopt;
  const QByteArray encoding = values[2].trimmed().toLower();
  if (encoding == "quoted-printable")
    return TSinglePart{split + 4, TTransfer::QuotedPrintable};
  if (encoding == "base64")
    return TSinglePart{split + 4, TTransfer::Base64};
  if (encoding.isEmpty() || encoding == "7bit" || encoding == "8bit" || encoding == "binary")
    return TSinglePart{split + 4, TTransfer::Plain};
  return std::nullopt;
}

std::optional<QByteArray> SinglePartBody(const QByteArray &message)
{
  const std::optional<TSinglePart> shape = SinglePartShape(message);
  if (!shape)
    return std::nullopt;
  const QByteArray body = message.mid(shape->BodyStart);
  switch (shape->Transfer) {
  case TTransfer::QuotedPrintable:
    return QuotedPrintableDecode(body);
  case TTransfer::Base64:
    return QByteArray::fromBase64(body);
  case TTransfer::Plain:
    break;
  }
  return body;
}

} // namespace

std::optional<QByteArray> MimeBodyText(const QByteArray &message)
{
  // Building GMime's object tree costs more than all the rest of a message's parsing: the
  // common shapes are read by our own code, and GMime has the rest (see MimeWalker.cpp for
  // which multiparts those are).
  if (auto body = SinglePartBody(message))
    return body;
  if (auto body = WalkMultipartText(message))
    return body;
  return ParsedMimeBodyText(message);
}

bool IsSinglePartText(const QByteArray &message)
{
  return SinglePartShape(message).has_value();
}
