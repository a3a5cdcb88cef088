#include "message/MessagePreview.h"
#include "message/HexDigit.h"

#include "app/DebugLog.h"
#include "intl/MessageStrings.h"
#include "message/FindBytes.h"
#include "message/HeaderDecoding.h"
#include "message/MimeText.h"
#include "message/TCharsetDecoder.h"
#include "message/TMailItem.h"

#include <QStringDecoder>

#include <array>
#include <cstring>
#include <string_view>

namespace
{

const QLatin1String kCrLf("\r\n");

// Tags whose place gets no blank: they sit inside running text.
constexpr std::string_view kInlineTags[] = {
    "b>",     "big>",    "cite>",   "dfn>", "em>",  "i>",  "img ", "kbd>", "s>",  "samp>",
    "small>", "strike>", "strong>", "sub>", "sup>", "tt>", "u>",   "var>", "wbr>"};
const char *const kNamedEntities[] = {"amp;",  "copy;",  "gt;",  "lt;",   "nbsp;",
                                      "quot;", "raquo;", "reg;", "trade;"};

// A pattern matches a tag name when both agree up to the end of the shorter one.
bool TagMatches(std::string_view pattern, const char *name, int nameLength)
{
  const size_t common = qMin(pattern.size(), size_t(nameLength));
  return common == 0 || (pattern[0] == name[0] && std::memcmp(pattern.data(), name, common) == 0);
}

// The in-place HTML remover. Reading runs ahead of writing: every construct it replaces is at
// least as long as what it writes, so out never passes the read position.
class HtmlStripper
{
public:
  HtmlStripper(char *buffer, int length) : m_buffer(buffer), m_length(length) {}

  int Run()
  {
    // Text runs to the next "<", a tag to the next ">": both are found with memchr.
    bool inTag = false;
    int textStart = 0;
    int tagStart = 0;
    for (int p = 0; p < m_length; ++p) {
      const void *found = std::memchr(m_buffer + p, inTag ? '>' : '<', size_t(m_length - p));
      if (found == nullptr)
        break;
      p = int(static_cast<const char *>(found) - m_buffer);
      if (inTag) {
        inTag = false;
        textStart = p + 1;
        m_spacePending = true;
        HandleTag(tagStart);
      } else {
        if (!m_suppressed)
          Flush(textStart, p);
        tagStart = p;
        textStart = p + 1; // a "<" that opens no tag is dropped
        inTag = OpensTag(p);
      }
    }
    // A tag still open at the end is dropped: a partial message is often cut inside one.
    if (!m_suppressed && !inTag)
      Flush(textStart, m_length);
    return m_out;
  }

private:
  bool OpensTag(int p) const
  {
    int next = p + 1;
    while (next < m_length && m_buffer[next] == ' ')
      ++next;
    if (next >= m_length)
      return false;
    const char c = m_buffer[next];
    return (c >= 'A' && c <= 'z') || c == '/' || c == '!';
  }

  void HandleTag(int tagStart)
  {
    int start = tagStart + 1;
    if (start < m_length && m_buffer[start] == '/')
      ++start;
    char name[8] = {};
    int nameLength = 0;
    for (int i = start; i < m_length && nameLength < 8; ++i) {
      const char c = m_buffer[i];
      name[nameLength++] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    for (const std::string_view pattern : kInlineTags) {
      if (TagMatches(pattern, name, nameLength)) {
        m_spacePending = false;
        return;
      }
    }
    if (TagMatches("script", name, nameLength) || TagMatches("style", name, nameLength))
      m_suppressed = !m_suppressed;
  }

  void Write(char c, int limit)
  {
    if (m_out < limit)
      m_buffer[m_out++] = c;
  }

  void WriteBlank(int limit)
  {
    if (m_lastWasSpace)
      return;
    Write(' ', limit);
    m_lastWasSpace = true;
    m_prev = ' ';
  }

  void WriteText(char c, int limit)
  {
    Write(c, limit);
    m_prev = c;
    m_lastWasSpace = c == ' ';
  }

  // A character by its code 1 to 255: UTF-8, as the rest of the text is.
  void WriteCode(int code, int limit)
  {
    if (code <= 0)
      return;
    if (code < 0x80) {
      WriteText(char(code), limit);
      return;
    }
    Write(char(0xC0 | (code >> 6)), limit);
    Write(char(0x80 | (code & 0x3F)), limit);
    m_prev = char(0x80 | (code & 0x3F));
    m_lastWasSpace = false;
  }

  void Flush(int from, int to)
  {
    if (m_spacePending && !m_lastWasSpace) {
      Write(' ', to);
      m_lastWasSpace = true;
    }
    m_spacePending = false;
    m_prev = m_out > 0 ? m_buffer[m_out - 1] : '\0';

    char entity[16];
    int entityLength = 0;
    bool inEntity = false;
    for (int i = from; i < to && m_out < to; ++i) {
      const char c = m_buffer[i];
      if (inEntity) {
        entity[entityLength++] = c;
        if (c == ' ' || c == ';' || i == to - 1 || entityLength > 11) {
          inEntity = false;
          FinishEntity(entity, entityLength, to);
        }
      } else if (c == '\r' || c == '\n' || c == '\t') {
        if (!m_lastWasSpace && m_prev != '-')
          WriteBlank(to);
      } else if (c == '\0' || (c == ' ' && m_lastWasSpace)) {
        continue;
      } else if (c == '&') {
        inEntity = true;
        entity[0] = c;
        entityLength = 1;
      } else if (c == ' ') {
        WriteText(c, to);
      } else {
        i = CopyRun(i, to) - 1;
      }
    }
    if (inEntity) {
      // An "&" at the very end of the text.
      for (int k = 0; k < entityLength; ++k)
        WriteText(entity[k], to);
    }
  }

  // Copies the run of ordinary characters starting at from (which is one) in one go: most of
  // a text is such runs. Single blanks between words belong to the run, as writing them one
  // by one would keep them; a second blank ends it. Returns the position after the run.
  int CopyRun(int from, int to)
  {
    const int end = RunEnd(from + 1, to);
    const int length = qMin(end - from, to - m_out);
    if (m_out != from) // nothing before the run was dropped or shortened yet: it is in place
      std::memmove(m_buffer + m_out, m_buffer + from, size_t(length));
    m_out += length;
    m_prev = m_buffer[m_out - 1];
    m_lastWasSpace = m_prev == ' ';
    return from + length;
  }

  // Where the run that continues at from (after at least one of its characters) ends: at the
  // first character that is not ordinary, or at a blank after a blank. Nothing of the run
  // has been written yet, so the byte before each one is still the text's own. The blank
  // test is computed, not branched on: blanks come every few bytes, a branch on them would be
  // guessed wrong at each, and the loop's one branch is taken only where the run ends.
  int RunEnd(int from, int to) const
  {
    bool afterBlank = m_buffer[from - 1] == ' ';
    int end = from;
    for (; end < to; ++end) {
      const auto c = static_cast<unsigned char>(m_buffer[end]);
      const bool blank = c == ' ';
      if (kEndsRun[c] | (blank & afterBlank))
        break;
      afterBlank = blank;
    }
    return end;
  }

  // Line breaks, tabs, NUL and "&" end a run wherever they are; a blank only after a blank.
  static constexpr std::array<bool, 256> kEndsRun = [] {
    std::array<bool, 256> table{};
    for (const unsigned char c : {'\r', '\n', '\t', '\0', '&'})
      table[c] = true;
    return table;
  }();

  void FinishEntity(const char *entity, int length, int limit)
  {
    const char terminator = entity[length - 1];
    const bool closed = terminator == ';' || terminator == ' ';
    const char *body = entity + 1;
    const int bodyLength = length - 1 - (closed ? 1 : 0);
    if (bodyLength >= 1 && body[0] == '#') {
      WriteNumericEntity(body + 1, bodyLength - 1, limit);
      if (terminator == ' ')
        WriteBlank(limit);
      return;
    }
    if (terminator == ';') {
      for (const char *named : kNamedEntities) {
        if (int(std::strlen(named)) == bodyLength + 1 &&
            std::memcmp(named, body, size_t(bodyLength + 1)) == 0) {
          WriteBlank(limit);
          return;
        }
      }
    }
    for (int k = 0; k < length; ++k)
      WriteText(entity[k], limit);
  }

  // digits: what follows "&#", without the terminator.
  void WriteNumericEntity(const char *digits, int length, int limit)
  {
    if (length == 3 && digits[0] == 'X' && HexValue(digits[1]) >= 0 && HexValue(digits[2]) >= 0) {
      WriteCode(HexValue(digits[1]) * 16 + HexValue(digits[2]), limit);
      return;
    }
    if (length < 2)
      return;
    int value = 0;
    for (int k = 0; k < length; ++k) {
      if (digits[k] < '0' || digits[k] > '9' || value > 255) {
        WriteBlank(limit);
        return;
      }
      value = value * 10 + (digits[k] - '0');
    }
    if (value >= 1 && value <= 255)
      WriteCode(value, limit);
    else
      WriteBlank(limit);
  }

  char *m_buffer;
  int m_length;
  int m_out = 0;
  bool m_spacePending = false;
  bool m_lastWasSpace = false;
  bool m_suppressed = false;
  char m_prev = '\0';
};

// UTF-8 bytes exactly as a round trip through QString leaves them: invalid sequences become
// U+FFFD. Valid text without a byte order mark needs no trip.
QByteArray Utf8Normalized(const QByteArray &bytes)
{
  if (bytes.isValidUtf8() && !bytes.startsWith("\xEF\xBB\xBF"))
    return bytes;
  return QString::fromUtf8(bytes).toUtf8();
}

// Raw bytes of unknown charset as UTF-8, read as AnsiToText reads them.
QByteArray AnsiToUtf8(const QByteArray &bytes)
{
  if (Utf8Class(bytes) == 2)
    return QString::fromLatin1(bytes).toUtf8();
  return Utf8Normalized(bytes);
}

// The charset the body is read in: the first one a Content-Type line of the text names, else
// one that the decoded body names. Empty for none; then the body is read as it is.
QByteArray BodyCharset(const QByteArray &text, const std::optional<QByteArray> &body)
{
  QByteArray charset = GetCharset(text);
  if (charset.isEmpty() && body)
    charset = GetCharset(*body); // an inner part's Content-Type may be in the text
  return charset;
}

bool IsUtf8Name(const QByteArray &charset)
{
  return charset.compare("utf-8", Qt::CaseInsensitive) == 0;
}

// The MIME-decoded body in its charset, as UTF-8. The preview works on bytes up to its very
// end: the HTML remover reads bytes, and every trip between bytes and QString costs a copy.
QByteArray DecodedBody(const QByteArray &text, TCharsetDecoder &decoder)
{
  const std::optional<QByteArray> body = MimeBodyText(text);
  if (!body) {
    DebugLog(QStringLiteral("Exception in DecodeMessageText"));
    return AnsiToUtf8(text);
  }
  const QByteArray charset = BodyCharset(text, body);
  if (IsUtf8Name(charset))
    return Utf8Normalized(*body);
  if (charset.isEmpty())
    return AnsiToUtf8(*body);
  decoder.SetCharset(charset);
  return decoder.DecodeToUtf8(*body);
}

QByteArrayView RemoveLeadingLineBreaks(QByteArrayView text)
{
  qsizetype start = 0;
  while (start < text.size() && (text[start] == '\r' || text[start] == '\n'))
    ++start;
  return text.sliced(start);
}

QByteArray WithoutLeadingLineBreaks(QByteArray text)
{
  const qsizetype start = text.size() - RemoveLeadingLineBreaks(text).size();
  if (start > 0)
    text.remove(0, start);
  return text;
}

// Every line (split at CR LF, CR or LF; a break at the very end opens no further line)
// followed by the line marker and CR LF.
QByteArray WithLineMarkers(const QByteArray &text)
{
  static constexpr QByteArrayView kMarkedEnd(" #CRLF#\r\n");
  const char *p = text.constData();
  const char *const end = p + text.size();
  // The next CR and the next LF, each looked for again once the line passes it.
  const auto next = [end](const char *from, char c) {
    const void *found = std::memchr(from, c, size_t(end - from));
    return found != nullptr ? static_cast<const char *>(found) : end;
  };
  // Written through a pointer, with room for a marker per line end: a line end of one byte
  // grows by eight. The room is checked before each line and grown when short.
  QByteArray marked(text.size() + text.size() / 4 + 16, Qt::Uninitialized);
  qsizetype written = 0;
  const char *cr = next(p, '\r');
  const char *lf = next(p, '\n');
  while (p < end) {
    if (cr < p)
      cr = next(p, '\r');
    if (lf < p)
      lf = next(p, '\n');
    const char *lineEnd = qMin(cr, lf);
    const qsizetype length = lineEnd - p;
    if (marked.size() - written < length + kMarkedEnd.size())
      marked.resize(2 * (written + length + kMarkedEnd.size()));
    char *out = marked.data() + written;
    std::memcpy(out, p, size_t(length));
    std::memcpy(out + length, kMarkedEnd.data(), size_t(kMarkedEnd.size()));
    written += length + kMarkedEnd.size();
    if (lineEnd < end && *lineEnd == '\r' && lineEnd + 1 < end && lineEnd[1] == '\n')
      ++lineEnd;
    p = lineEnd + 1;
  }
  marked.truncate(written);
  return marked;
}

} // namespace

// Two passes, without searching the text again for every fold. Every marker becomes CR LF;
// then a run of line breaks that single blanks separate ("\r\n \r\n ... \r\n") is what
// replacing three of them by one, again and again, leaves of it: one line break when the run
// has an odd number of them, else two. Both passes write over the text they read: neither
// makes it longer, so writing never overtakes reading, and no second buffer is needed.
QByteArray RestoreLineMarkers(QByteArray text)
{
  static constexpr QByteArrayView kMarker("#CRLF#");
  QByteArray &out = text;
  char *w = out.data();
  const char *p = w;
  const char *const end = p + out.size();
  while (p < end) {
    const void *hash = std::memchr(p, '#', size_t(end - p));
    const char *stop = hash != nullptr ? static_cast<const char *>(hash) : end;
    if (w != p) // nothing was shortened yet: the text is in place
      std::memmove(w, p, size_t(stop - p));
    w += stop - p;
    p = stop;
    if (p == end)
      break;
    if (end - p >= kMarker.size() && QByteArrayView(p, kMarker.size()) == kMarker) {
      *w++ = '\r';
      *w++ = '\n';
      p += kMarker.size();
    } else {
      *w++ = *p++;
    }
  }
  // The runs of line breaks, in place: the text only gets shorter.
  char *const begin = out.data();
  const char *r = begin;
  const char *const restoredEnd = w;
  char *o = begin;
  while (r < restoredEnd) {
    // The text up to the next CR stays as it is.
    const void *cr = std::memchr(r, '\r', size_t(restoredEnd - r));
    const char *stop = cr != nullptr ? static_cast<const char *>(cr) : restoredEnd;
    if (o != r)
      std::memmove(o, r, size_t(stop - r));
    o += stop - r;
    r = stop;
    if (r == restoredEnd)
      break;
    if (r + 1 >= restoredEnd || r[1] != '\n') {
      *o++ = *r++;
      continue;
    }
    int breaks = 1;
    r += 2;
    while (restoredEnd - r >= 3 && r[0] == ' ' && r[1] == '\r' && r[2] == '\n') {
      ++breaks;
      r += 3;
    }
    *o++ = '\r';
    *o++ = '\n';
    if (breaks % 2 == 0) {
      *o++ = ' ';
      *o++ = '\r';
      *o++ = '\n';
    }
  }
  out.truncate(o - begin);
  return text;
}

namespace
{

// Markers, tags and line folds are all ASCII, so doing this on UTF-8 bytes gives the text
// that doing it on characters would. The line breaks at the start go before the trip through
// QString: a byte order mark behind them is then at the start, where that trip drops it.
QByteArray WithoutHtmlBytes(const QByteArray &text)
{
  QByteArray bytes = WithLineMarkers(text);
  bytes.truncate(HtmlToText(bytes.data(), int(qMin<qsizetype>(bytes.size(), INT_MAX))));
  return WithoutLeadingLineBreaks(RestoreLineMarkers(std::move(bytes)));
}

QString WithoutHtml(const QByteArray &text)
{
  return QString::fromUtf8(WithoutHtmlBytes(text));
}

QString Framed(const TMailItem &entry, const QString &text)
{
  QString head;
  if (entry.TextLength < entry.Size)
    head =
        MessageString(msgLoadedTopLines).replace(QLatin1String("%1"), QString::number(entry.Lines));
  else
    head = MessageString(msgDownloadedCompletely);
  return head + kCrLf + text + kCrLf + kCrLf + MessageString(msgEndOfText);
}

QString DecodedInMode(const QByteArray &text, bool forPane, int mode, TCharsetDecoder &decoder)
{
  const QByteArray body = DecodedBody(text, decoder);
  switch (mode) {
  case decodeRemoveHtml:
    if (forPane)
      return MessageString(msgTextWithoutHtml) + kCrLf + kCrLf + WithoutHtml(body);
    return WithoutHtml(body);
  case decodeText:
    return kCrLf + QString::fromUtf8(RemoveLeadingLineBreaks(body));
  default:
    return QString::fromUtf8(body);
  }
}

QString ListText(const QByteArray &text, int mode, TCharsetDecoder &decoder)
{
  return DecodedInMode(text, false, mode, decoder).trimmed(); // in place
}

// The list text as the UTF-8 of what DecodedInMode gives, before trimming. Each mode's text is
// a trip from UTF-8 through QString; Utf8Normalized stands for that trip without making one.
// The line break that the decode-only mode puts first is trimmed off in any case.
QByteArray ListBytes(const QByteArray &text, int mode, TCharsetDecoder &decoder)
{
  QByteArray body = DecodedBody(text, decoder);
  switch (mode) {
  case decodeRemoveHtml:
    return Utf8Normalized(WithoutHtmlBytes(body));
  case decodeText:
    return Utf8Normalized(WithoutLeadingLineBreaks(std::move(body)));
  default:
    return Utf8Normalized(body);
  }
}

// The code point of valid UTF-8 that starts at p, and its length in bytes.
char32_t CodePointAt(const uchar *p, int &length)
{
  if (p[0] < 0x80) {
    length = 1;
    return p[0];
  }
  length = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : 2;
  char32_t code = p[0] & (0x7F >> length);
  for (int k = 1; k < length; ++k)
    code = (code << 6) | (p[k] & 0x3F);
  return code;
}

// QString::trimmed on valid UTF-8: the white space of QChar::isSpace goes from both ends.
void TrimUtf8(QByteArray &text)
{
  const auto *const begin = reinterpret_cast<const uchar *>(text.constData());
  const uchar *first = begin;
  const uchar *last = begin + text.size();
  int length = 0;
  while (first < last && QChar::isSpace(CodePointAt(first, length)))
    first += length;
  while (last > first) {
    const uchar *start = last - 1;
    while (start > first && (*start & 0xC0) == 0x80)
      --start;
    if (!QChar::isSpace(CodePointAt(start, length)))
      break;
    last = start;
  }
  text.truncate(last - begin);
  text.remove(0, first - begin);
}

} // namespace

QString DecodeMessageText(const TMailItem &entry, const QByteArray &text, bool forPane, int mode,
                          TCharsetDecoder &decoder)
{
  if (!forPane)
    return ListText(text, mode, decoder);
  return Framed(entry, DecodedInMode(text, true, mode, decoder));
}

QString ListPreviewText(const QByteArray &text, int mode, TCharsetDecoder &decoder)
{
  return PreviewFromUtf8(ListPreviewUtf8(text, mode, decoder));
}

QString PreviewFromUtf8(QByteArrayView utf8)
{
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  return decoder.decode(utf8);
}

QByteArray ListPreviewUtf8(const QByteArray &text, int mode, TCharsetDecoder &decoder)
{
  QByteArray preview = ListBytes(text, mode, decoder);
  TrimUtf8(preview);
  // Every byte is written, changed or not: a loop without a branch the compiler can run
  // many bytes at a time.
  for (char &c : preview)
    c = c == '\r' || c == '\n' ? ' ' : c;
  return preview;
}

void TakeListPreviewCharset(const QByteArray &text, TCharsetDecoder &decoder)
{
  // Reading the body is what costs; a text that names its charset and is plainly one part
  // needs none of it.
  const QByteArray named = GetCharset(text);
  if (IsUtf8Name(named))
    return;
  std::optional<QByteArray> body;
  if (named.isEmpty() || !IsSinglePartText(text)) {
    body = MimeBodyText(text);
    if (!body)
      return; // an unreadable text is shown as it is, in no charset
  }
  const QByteArray charset = named.isEmpty() ? BodyCharset(text, body) : named;
  if (!charset.isEmpty() && !IsUtf8Name(charset))
    decoder.SetCharset(charset);
}

int HtmlToText(char *buffer, int length)
{
  if (buffer == nullptr || length <= 0)
    return 0;
  return HtmlStripper(buffer, length).Run();
}

QByteArray HtmlToText(const QByteArray &html)
{
  QByteArray buffer = html;
  buffer.truncate(HtmlToText(buffer.data(), int(qMin<qsizetype>(buffer.size(), INT_MAX))));
  return buffer;
}

std::optional<QString> PreviewPaneText(const TMailItem &entry, int mode, int nextLines,
                                       TCharsetDecoder &decoder)
{
  if (entry.IsViewedLine())
    return std::nullopt;
  if (entry.Lines < 1) {
    QString note = MessageString(msgNoMessageText);
    note.replace(QLatin1Char('|'), kCrLf);
    note.replace(QLatin1String("%1"), QString::number(nextLines));
    return note;
  }
  const qsizetype split = FindBytes(entry.Text, "\r\n\r\n");
  const QByteArray body = split < 0 ? entry.Text : entry.Text.mid(split + 4);
  QByteArray content = body;
  content.replace("\r\n", "");
  if (content.isEmpty() && mode != decodeWithHeaders)
    return MessageString(msgCannotDecode);
  switch (mode) {
  case decodeRaw:
    return AnsiToText(body);
  case decodeWithHeaders:
    return AnsiToText(entry.Text);
  default:
    return DecodeMessageText(entry, entry.Text, true, mode, decoder);
  }
}
