#include "message/MimeWalker.h"
#include "message/FindBytes.h"
#include "message/HexDigit.h"

#include <QByteArrayView>
#include <QList>

// What the walker reads, and what it leaves to the full parser (it answers nothing):
// - header blocks (of the message and of every part) that are plain "Name: value" lines with
//   folded continuations, CR LF line ends and a blank line at their end; a part whose header
//   block the text ends in, at a line end, gives nothing (as it does in the parser), but one
//   cut inside a line, or with lines that are no header lines, goes to the parser;
// - Content-Type, Content-Disposition and Content-Transfer-Encoding present at most once each,
//   with parameters that are tokens or simple quoted strings; encoded (RFC 2231) parameters,
//   escapes inside quotes and empty values go to the parser;
// - multipart/mixed, /alternative and /related with a boundary; other multiparts (digest
//   defaults its parts to messages, signed and encrypted have their own rules) go to the
//   parser, and so does any message/* part, which is a whole message of its own;
// - transfer encodings 7bit, 8bit, binary, base64 and quoted-printable; others, base64 with
//   padding in the middle and quoted-printable with escapes that are neither "=XX" nor a soft
//   line break, go to the parser;
// - nesting up to 8 levels deep.
namespace
{

constexpr int kMaxDepth = 8;

struct Unhandled {
};

bool IsBlankByte(char c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

QByteArrayView Trimmed(QByteArrayView text)
{
  while (!text.isEmpty() && IsBlankByte(text.front()))
    text = text.sliced(1);
  while (!text.isEmpty() && IsBlankByte(text.back()))
    text.chop(1);
  return text;
}

bool IsTokenByte(char c)
{
  if (c <= ' ' || c > '~')
    return false;
  return !QByteArrayView("()<>@,;:\\\"/[]?=").contains(c);
}

// A Content-* header value: "type/subtype" or a disposition word, then "; name=value"
// parameters. Names are lower-cased.
struct HeaderValue {
  QByteArray value;
  QList<std::pair<QByteArray, QByteArray>> parameters;

  const QByteArray *Parameter(QByteArrayView name) const
  {
    for (const auto &parameter : parameters) {
      if (parameter.first == name)
        return &parameter.second;
    }
    return nullptr;
  }
};

// Reads a token or a quoted string without escapes at text[i]; advances i.
QByteArray ParameterValue(QByteArrayView text, qsizetype &i)
{
  if (i < text.size() && text[i] == '"') {
    const qsizetype close = text.indexOf('"', i + 1);
    if (close < 0)
      throw Unhandled();
    const QByteArrayView inner = text.sliced(i + 1, close - i - 1);
    if (inner.contains('\\') || inner.contains('\r') || inner.contains('\n'))
      throw Unhandled();
    i = close + 1;
    return inner.toByteArray();
  }
  const qsizetype start = i;
  while (i < text.size() && IsTokenByte(text[i]))
    ++i;
  return text.sliced(start, i - start).toByteArray();
}

void SkipBlanks(QByteArrayView text, qsizetype &i)
{
  while (i < text.size() && IsBlankByte(text[i]))
    ++i;
}

HeaderValue ParseHeaderValue(QByteArrayView raw, bool isMediaType)
{
  const QByteArrayView text = Trimmed(raw);
  HeaderValue result;
  qsizetype i = 0;
  while (i < text.size() && text[i] != ';' && !IsBlankByte(text[i]))
    ++i;
  result.value = text.first(i).toByteArray().toLower();
  // A media type is "type/subtype", a disposition one word; the parser has its own ideas
  // about anything else.
  const qsizetype slash = result.value.indexOf('/');
  if (isMediaType != (slash > 0 && slash < result.value.size() - 1))
    throw Unhandled();
  for (qsizetype k = 0; k < result.value.size(); ++k) {
    if (!IsTokenByte(result.value[k]) && k != slash)
      throw Unhandled();
  }
  SkipBlanks(text, i);
  while (i < text.size()) {
    if (text[i] != ';')
      throw Unhandled();
    ++i;
    SkipBlanks(text, i);
    if (i == text.size())
      break; // a trailing ";"
    const qsizetype nameStart = i;
    while (i < text.size() && IsTokenByte(text[i]))
      ++i;
    QByteArray name = text.sliced(nameStart, i - nameStart).toByteArray().toLower();
    SkipBlanks(text, i);
    if (name.isEmpty() || name.contains('*') || i == text.size() || text[i] != '=')
      throw Unhandled();
    ++i;
    SkipBlanks(text, i);
    QByteArray value = ParameterValue(text, i);
    if (value.isEmpty() || result.Parameter(name) != nullptr)
      throw Unhandled();
    result.parameters.append({std::move(name), std::move(value)});
    SkipBlanks(text, i);
  }
  return result;
}

// The three headers a part's reading depends on, each at most once.
struct PartHeaders {
  std::optional<QByteArray> contentType;
  std::optional<QByteArray> disposition;
  std::optional<QByteArray> encoding;
};

bool HasName(QByteArrayView line, QByteArrayView name)
{
  return line.size() > name.size() && line[name.size()] == ':' &&
         qstrnicmp(line.data(), name.data(), size_t(name.size())) == 0;
}

void Keep(std::optional<QByteArray> &slot, QByteArrayView line, qsizetype nameLength)
{
  if (slot)
    throw Unhandled();
  slot = line.sliced(nameLength + 1).toByteArray();
}

// Reads the header block of text at [start, end) up to and including its blank line; returns
// where the content begins.
qsizetype ReadHeaders(QByteArrayView text, qsizetype start, qsizetype end, PartHeaders &headers)
{
  std::optional<QByteArray> *current = nullptr;
  qsizetype position = start;
  while (true) {
    const qsizetype lineEnd = FindBytes(text.first(end), "\r\n", position);
    if (lineEnd < 0)
      throw Unhandled(); // cut off inside the header block
    const QByteArrayView line = text.sliced(position, lineEnd - position);
    position = lineEnd + 2;
    if (line.isEmpty())
      return position;
    if (line.contains('\r') || line.contains('\n'))
      throw Unhandled();
    if (line[0] == ' ' || line[0] == '\t') {
      if (position - 2 - line.size() == start)
        throw Unhandled(); // a continuation with nothing to continue
      if (current != nullptr)
        **current += line.toByteArray();
      continue;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
      throw Unhandled();
    for (qsizetype k = 0; k < colon; ++k) {
      if (line[k] <= ' ' || line[k] > '~')
        throw Unhandled();
    }
    current = nullptr;
    if (HasName(line, "content-type")) {
      Keep(headers.contentType, line, 12);
      current = &headers.contentType;
    } else if (HasName(line, "content-disposition")) {
      Keep(headers.disposition, line, 19);
      current = &headers.disposition;
    } else if (HasName(line, "content-transfer-encoding")) {
      Keep(headers.encoding, line, 25);
      current = &headers.encoding;
    }
  }
}

QByteArray DecodeBase64(QByteArrayView content)
{
  QByteArray result;
  result.reserve(content.size() * 3 / 4);
  quint32 bits = 0;
  int count = 0;
  int padding = 0;
  for (const char c : content) {
    int value = -1;
    if (c >= 'A' && c <= 'Z')
      value = c - 'A';
    else if (c >= 'a' && c <= 'z')
      value = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      value = c - '0' + 52;
    else if (c == '+')
      value = 62;
    else if (c == '/')
      value = 63;
    else if (c == '=')
      ++padding;
    if (value < 0)
      continue;
    if (padding > 0)
      throw Unhandled(); // padding in the middle
    bits = (bits << 6) | quint32(value);
    if (++count == 4) {
      result += char(bits >> 16);
      result += char(bits >> 8);
      result += char(bits);
      bits = 0;
      count = 0;
    }
  }
  if (padding > 0) {
    // "xx==" and "xxx=" end the data with one or two bytes.
    if (padding > 2 || count + padding != 4 || count < 2)
      throw Unhandled();
    bits <<= 6 * padding;
    result += char(bits >> 16);
    if (count == 3)
      result += char(bits >> 8);
  }
  // An incomplete last group (the text was cut) gives nothing.
  return result;
}

QByteArray DecodeQuotedPrintable(QByteArrayView content)
{
  QByteArray result(content.size(), Qt::Uninitialized);
  char *out = result.data();
  const char *in = content.data();
  const qsizetype size = content.size();
  for (qsizetype i = 0; i < size; ++i) {
    const char c = in[i];
    if (c != '=') {
      *out++ = c;
      continue;
    }
    if (i + 2 < size && in[i + 1] == '\r' && in[i + 2] == '\n') {
      i += 2;
    } else if (i + 2 < size && HexValue(in[i + 1]) >= 0 && HexValue(in[i + 2]) >= 0) {
      *out++ = char(HexValue(in[i + 1]) * 16 + HexValue(in[i + 2]));
      i += 2;
    } else {
      throw Unhandled();
    }
  }
  result.truncate(out - result.constData());
  return result;
}

QByteArray DecodeContent(QByteArrayView content, const std::optional<QByteArray> &encoding)
{
  const QByteArray name = encoding ? Trimmed(*encoding).toByteArray().toLower() : QByteArray();
  if (name.isEmpty() || name == "7bit" || name == "8bit" || name == "binary")
    return content.toByteArray();
  if (name == "base64")
    return DecodeBase64(content);
  if (name == "quoted-printable")
    return DecodeQuotedPrintable(content);
  throw Unhandled();
}

// A line that opens a part or closes a multipart, for one of the boundaries in force.
struct BoundaryLine {
  int level = -1; // index into the boundary stack; -1 for an ordinary line
  bool closing = false;
};

class Walker
{
public:
  explicit Walker(QByteArrayView text) : m_text(text) {}

  QByteArray Run()
  {
    PartHeaders headers;
    const qsizetype body = ReadHeaders(m_text, 0, m_text.size(), headers);
    if (!headers.contentType)
      throw Unhandled();
    const HeaderValue type = ParseHeaderValue(*headers.contentType, true);
    if (!IsWalkedMultipart(type))
      throw Unhandled();
    qsizetype position = body;
    WalkMultipart(type, position, 0);
    return m_result;
  }

private:
  static bool IsWalkedMultipart(const HeaderValue &type)
  {
    return type.value == "multipart/mixed" || type.value == "multipart/alternative" ||
           type.value == "multipart/related";
  }

  // Classifies the line at position [start, end) (end at its LF or the text's end).
  BoundaryLine Classify(qsizetype start, qsizetype end) const
  {
    const QByteArrayView line = m_text.sliced(start, end - start);
    if (!line.startsWith("--"))
      return {};
    for (int level = int(m_boundaries.size()) - 1; level >= 0; --level) {
      const QByteArray &boundary = m_boundaries[level];
      if (!line.sliced(2).startsWith(boundary))
        continue;
      QByteArrayView rest = line.sliced(2 + boundary.size());
      bool closing = false;
      if (rest.startsWith("--")) {
        closing = true;
        rest = rest.sliced(2);
      }
      bool blank = true;
      for (const char c : rest)
        blank = blank && (c == ' ' || c == '\t' || c == '\r');
      if (blank)
        return {level, closing};
    }
    return {};
  }

  // Scans lines from position up to the next boundary line of any level. Returns the line;
  // contentEnd is where the text before it ends and position moves past the boundary line. At
  // the end of the text, level is -1. The line break before a boundary belongs to it; its
  // length is taken from the boundary line's own ending (two when that ends in CR, else one),
  // whatever the break before it really is, which is how the full parser counts it.
  BoundaryLine NextBoundary(qsizetype &position, qsizetype &contentEnd) const
  {
    const qsizetype size = m_text.size();
    qsizetype start = position;
    while (start < size) {
      qsizetype end = m_text.indexOf('\n', start);
      const qsizetype next = end < 0 ? size : end + 1;
      if (end < 0)
        end = size;
      const BoundaryLine found = Classify(start, end);
      if (found.level >= 0) {
        const qsizetype lineBreak = (end > start && m_text[end - 1] == '\r') ? 2 : 1;
        contentEnd = qMax(position, start - lineBreak);
        position = next;
        return found;
      }
      start = next;
    }
    contentEnd = size;
    position = size;
    return {};
  }

  // Walks the multipart whose body starts at position; returns the boundary line that ended
  // it from outside (a parent's), or level -1 at the end of the text or after its own closing
  // line's epilogue.
  BoundaryLine WalkMultipart(const HeaderValue &type, qsizetype &position, int depth)
  {
    const QByteArray *boundary = type.Parameter("boundary");
    if (boundary == nullptr || depth >= kMaxDepth)
      throw Unhandled();
    m_boundaries.append(*boundary);
    const int level = int(m_boundaries.size()) - 1;
    qsizetype contentEnd = 0;
    BoundaryLine line = NextBoundary(position, contentEnd); // the preface is skipped
    while (line.level == level && !line.closing)
      line = WalkPart(position, depth);
    m_boundaries.removeLast();
    if (line.level == level && line.closing) {
      // The epilogue runs up to a parent's boundary, or to the end; its own boundary means
      // nothing there any more.
      line = NextBoundary(position, contentEnd);
    }
    return line;
  }

  // Whether the text ends, at a line end, inside the header block that starts at position,
  // every line so far being a plain header line. A partial message cut by a line count often
  // ends so; such a part has no content, and the full parser gives nothing for it either.
  bool HeaderBlockCutAtEnd(qsizetype position) const
  {
    const qsizetype size = m_text.size();
    const qsizetype start = position;
    while (position < size) {
      const qsizetype lineEnd = FindBytes(m_text, "\r\n", position);
      if (lineEnd < 0)
        return false; // a line cut in two is left to the full parser
      const QByteArrayView line = m_text.sliced(position, lineEnd - position);
      if (line.isEmpty() || line.contains('\r') || line.contains('\n'))
        return false;
      const bool continuation = line[0] == ' ' || line[0] == '\t';
      if (continuation ? position == start : line.indexOf(':') <= 0)
        return false;
      position = lineEnd + 2;
    }
    return true;
  }

  // Reads one part starting at position; returns the boundary line after it.
  BoundaryLine WalkPart(qsizetype &position, int depth)
  {
    if (HeaderBlockCutAtEnd(position)) {
      position = m_text.size();
      return {};
    }
    PartHeaders headers;
    position = ReadHeaders(m_text, position, m_text.size(), headers);
    HeaderValue type;
    if (headers.contentType)
      type = ParseHeaderValue(*headers.contentType, true);
    if (type.value.startsWith("multipart/")) {
      if (!IsWalkedMultipart(type) || headers.disposition)
        throw Unhandled();
      const BoundaryLine after = WalkMultipart(type, position, depth + 1);
      return after;
    }
    if (type.value.startsWith("message/"))
      throw Unhandled();
    const qsizetype contentStart = position;
    qsizetype contentEnd = 0;
    const BoundaryLine after = NextBoundary(position, contentEnd);
    if (IsTextPart(type, headers))
      m_result +=
          DecodeContent(m_text.sliced(contentStart, contentEnd - contentStart), headers.encoding);
    return after;
  }

  static bool IsTextPart(const HeaderValue &type, const PartHeaders &headers)
  {
    if (!type.value.isEmpty() && !type.value.startsWith("text/"))
      return false;
    if (type.Parameter("name") != nullptr)
      return false;
    if (headers.disposition) {
      const HeaderValue disposition = ParseHeaderValue(*headers.disposition, false);
      if (disposition.value == "attachment" || disposition.Parameter("filename") != nullptr)
        return false;
    }
    return true;
  }

  QByteArrayView m_text;
  QList<QByteArray> m_boundaries;
  QByteArray m_result;
};

} // namespace

std::optional<QByteArray> WalkMultipartText(const QByteArray &message)
{
  try {
    return Walker(message).Run();
  } catch (const Unhandled &) {
    return std::nullopt;
  }
}
