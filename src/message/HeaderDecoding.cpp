#include "message/HeaderDecoding.h"
#include "message/HexDigit.h"

#include "message/FindBytes.h"
#include "message/HeaderParsing.h"
#include "message/TCharsetDecoder.h"

#include <optional>

namespace
{

bool IsBlank(char c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsAllBlank(const QByteArray &text)
{
  for (const char c : text) {
    if (!IsBlank(c))
      return false;
  }
  return true;
}

bool IsContinuationByte(unsigned char c)
{
  return c >= 0x80 && c <= 0xBF;
}

// Length of the valid UTF-8 sequence at data[i], or 0 when it is invalid or cut off.
int Utf8SequenceLength(const unsigned char *data, qsizetype i, qsizetype size)
{
  const unsigned char lead = data[i];
  int length = 0;
  unsigned char secondLow = 0x80;
  unsigned char secondHigh = 0xBF;
  if (lead < 0x80)
    return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead == 0xE0) {
    length = 3;
    secondLow = 0xA0;
  } else if (lead >= 0xE1 && lead <= 0xEF) {
    length = 3;
  } else if (lead == 0xF0) {
    length = 4;
    secondLow = 0x90;
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    length = 4;
  } else if (lead == 0xF4) {
    length = 4;
    secondHigh = 0x8F;
  } else {
    return 0;
  }
  if (i + length > size)
    return 0;
  if (data[i + 1] < secondLow || data[i + 1] > secondHigh)
    return 0;
  for (int k = 2; k < length; ++k) {
    if (!IsContinuationByte(data[i + k]))
      return 0;
  }
  return length;
}

// One RFC 2047 word "=?charset?X?text?=" found in a header value.
struct EncodedWord {
  qsizetype start = 0; // position of "=?"
  qsizetype end = 0;   // position after "?=" (or the end of the value if it was never closed)
  QByteArray charset;
  char encoding = 0;
  QByteArray text;
};

std::optional<EncodedWord> FindEncodedWord(const QByteArray &line, qsizetype from)
{
  for (qsizetype start = FindBytes(line, "=?", from); start >= 0;
       start = FindBytes(line, "=?", start + 1)) {
    const qsizetype mark = line.indexOf('?', start + 2);
    if (mark < 0)
      return std::nullopt;
    QByteArray charset = line.mid(start + 2, mark - start - 2);
    if (charset.isEmpty() || mark + 2 >= line.size() || line[mark + 2] != '?')
      continue;
    bool blank = false;
    for (const char c : charset)
      blank = blank || IsBlank(c);
    if (blank)
      continue;
    // A language suffix ("utf-8*en") is no part of the charset name.
    if (const qsizetype star = charset.indexOf('*'); star > 0)
      charset.truncate(star);
    EncodedWord word;
    word.start = start;
    word.charset = charset;
    word.encoding = line[mark + 1];
    const qsizetype textStart = mark + 3;
    const qsizetype close = FindBytes(line, "?=", textStart);
    const qsizetype textEnd = close < 0 ? line.size() : close;
    word.text = line.mid(textStart, textEnd - textStart);
    word.end = close < 0 ? line.size() : close + 2;
    return word;
  }
  return std::nullopt;
}

QByteArray DecodeWordBytes(const EncodedWord &word)
{
  switch (word.encoding) {
  case 'q':
  case 'Q':
    return QDecode(word.text, true);
  case 'b':
  case 'B':
    return Base64Decode(word.text);
  default:
    return word.text;
  }
}

// Words and single blanks in turn; joined again they give the text back.
QByteArray QDecodeTokens(const QByteArray &text)
{
  QByteArray result;
  qsizetype i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      result += ' ';
      ++i;
      continue;
    }
    qsizetype end = text.indexOf(' ', i);
    if (end < 0)
      end = text.size();
    result += QDecode(text.mid(i, end - i));
    i = end;
  }
  return result;
}

// A header value without encoded words: itself, unless it is a list of character references.
QString DecodePlainLine(const QByteArray &line)
{
  QByteArray joined = line;
  joined.replace("\r\n", "");
  const QByteArray decoded = QDecodeTokens(joined.trimmed());
  if (IsReferenceList(decoded))
    return DecodeReferences(decoded);
  return AnsiToText(line);
}

// Bytes of adjacent encoded words in one charset, decoded together so that a character
// split between two words comes out whole.
class PendingWords
{
public:
  explicit PendingWords(TCharsetDecoder &decoder) : m_decoder(decoder) {}

  bool Continues(const QByteArray &charset) const
  {
    return m_active && m_charset.compare(charset, Qt::CaseInsensitive) == 0;
  }
  void Start(const QByteArray &charset, const QByteArray &bytes)
  {
    m_active = true;
    m_charset = charset;
    m_bytes = bytes;
  }
  void Append(const QByteArray &bytes) { m_bytes += bytes; }

  // Decodes what has gathered into result. The shared decoder takes every word's charset,
  // so that a later word in a charset it does not know reads with the last one it knew.
  void Flush(QString &result)
  {
    if (!m_active)
      return;
    m_active = false;
    m_decoder.SetCharset(m_charset);
    if (m_charset.toLower() == "utf-8")
      result += QString::fromUtf8(m_bytes);
    else
      result += m_decoder.Decode(m_bytes);
    m_bytes.clear();
  }

private:
  TCharsetDecoder &m_decoder;
  bool m_active = false;
  QByteArray m_charset;
  QByteArray m_bytes;
};

QString DecodeLine(const QByteArray &line, TCharsetDecoder &decoder, int depth)
{
  std::optional<EncodedWord> word = FindEncodedWord(line, 0);
  if (!word)
    return DecodePlainLine(line);

  QString result;
  PendingWords pending(decoder);
  qsizetype position = 0;
  bool afterWord = false;
  for (; word; word = FindEncodedWord(line, position)) {
    const QByteArray between = line.mid(position, word->start - position);
    // Blanks and line breaks between two encoded words are no part of the text.
    if (!(afterWord && IsAllBlank(between))) {
      pending.Flush(result);
      result += AnsiToText(between);
    }
    const QByteArray bytes = DecodeWordBytes(*word);
    if (depth == 0 && bytes.contains("=?") && bytes.contains("?=")) {
      // Encoded words inside an encoded word: some senders encode twice.
      pending.Flush(result);
      decoder.SetCharset(word->charset);
      result += DecodeLine(bytes, decoder, depth + 1);
    } else if (IsReferenceList(bytes)) {
      // Character references name Unicode characters whatever the word's charset.
      pending.Flush(result);
      decoder.SetCharset(word->charset);
      result += DecodeReferences(bytes);
    } else if (pending.Continues(word->charset)) {
      pending.Append(bytes);
    } else {
      pending.Flush(result);
      pending.Start(word->charset, bytes);
    }
    position = word->end;
    afterWord = true;
  }
  pending.Flush(result);
  result += AnsiToText(line.mid(position));
  return result.isEmpty() ? AnsiToText(line) : result;
}

} // namespace

QString DecodeHeaderText(const QByteArray &text, TCharsetDecoder &decoder)
{
  // Folded encoded words need nothing special: the line breaks between them are blanks
  // between encoded words, and the line decoder drops those.
  return DecodeLine(text, decoder, 0);
}

QString DecodeHeaderLine(const QByteArray &line, TCharsetDecoder &decoder)
{
  return DecodeLine(line, decoder, 0);
}

QByteArray QDecode(const QByteArray &text, bool underscoreIsSpace)
{
  QByteArray result;
  result.reserve(text.size());
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size; ++i) {
    const char c = text[i];
    if (c == '=' && i + 2 < size) {
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      result += (high < 0 || low < 0) ? '\0' : char(high * 16 + low);
      i += 2;
    } else if (c == '_' && underscoreIsSpace) {
      result += ' ';
    } else {
      result += c;
    }
  }
  return result;
}

QByteArray Base64Decode(const QByteArray &text)
{
  if (text.isEmpty() || text.size() % 4 != 0)
    return QByteArray();
  return QByteArray::fromBase64(text);
}

int Utf8Class(const QByteArray &text)
{
  const auto *data = reinterpret_cast<const unsigned char *>(text.constData());
  const qsizetype size = text.size();
  bool ascii = true;
  for (qsizetype i = 0; i < size && ascii; ++i)
    ascii = data[i] < 0x80;
  if (ascii)
    return 0;
  for (qsizetype i = 0; i < size;) {
    const int length = Utf8SequenceLength(data, i, size);
    if (length == 0)
      return 2;
    i += length;
  }
  return 1;
}

QString AnsiToText(const QByteArray &bytes)
{
  if (Utf8Class(bytes) == 2)
    return QString::fromLatin1(bytes);
  return QString::fromUtf8(bytes);
}

QByteArray GetCharset(const QByteArray &text)
{
  // The Content-Type lines in turn, until one that names a charset or one with no value.
  qsizetype position = 0;
  for (std::optional<QByteArray> value = NextHeader(text, "content-type:", position);
       value && !value->isEmpty(); value = NextHeader(text, "content-type:", position)) {
    const QByteArray &header = *value;
    const qsizetype found = FindBytes(header, "charset=");
    if (found < 0)
      continue;
    qsizetype start = found + 8;
    while (start < header.size() &&
           (header[start] == ' ' || header[start] == '"' || header[start] == ';'))
      ++start;
    qsizetype end = start;
    while (end < header.size() && header[end] != ' ' && header[end] != '"' && header[end] != ';' &&
           !IsBlank(header[end]))
      ++end;
    return header.mid(start, end - start);
  }
  return QByteArray();
}

bool IsReferenceList(const QByteArray &bytes)
{
  if (bytes.size() < 7 || !bytes.startsWith("&#"))
    return false;
  return bytes[5] == ';' || bytes[6] == ';' || (bytes.size() > 7 && bytes[7] == ';');
}

QString DecodeReferences(const QByteArray &bytes)
{
  QByteArray rest = bytes;
  rest.replace("&#", "");
  QString result;
  qsizetype i = 0;
  while (i < rest.size()) {
    const qsizetype digits = i;
    while (i < rest.size() && !(rest[i] >= '0' && rest[i] <= '9'))
      ++i;
    result += AnsiToText(rest.mid(digits, i - digits));
    if (i >= rest.size())
      break;
    qsizetype semicolon = rest.indexOf(';', i);
    if (semicolon < 0)
      semicolon = rest.size();
    bool ok = false;
    const uint code = rest.mid(i, semicolon - i).toUInt(&ok);
    const bool usable = ok && code > 0 && code <= 0x10FFFF && !QChar::isSurrogate(code);
    result += usable ? QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1)
                     : QStringLiteral(" ");
    i = semicolon + 1;
  }
  return result;
}
