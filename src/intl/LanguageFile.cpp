/*
 * Turns the bytes of a language file into text lines and takes single key lines apart.
 * ReadLanguageFile hands the bytes to DecodeLanguageFile, which first looks for the encoding keys
 * in the raw bytes, then decodes the whole text and splits it into lines. Trouble with the
 * encoding comes back as a description beside the lines and does not make reading fail. The
 * language in effect is one shared object, reached through LanguageState.
 */
#include "intl/LanguageFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <iconv.h>

namespace
{

bool IsSectionLine(const QByteArray &line)
{
  return line.startsWith('[');
}

// The key must open the line in the same letter case with "=" right behind it: "Charset=204" gives
// "204", "Charset =204" gives nothing. A missing key and an empty value look alike to the caller.
QByteArray ValueOfKey(const QByteArray &line, const QByteArray &key)
{
  if (line.size() > key.size() && line.startsWith(key) && line.at(key.size()) == '=')
    return line.mid(key.size() + 1);
  return QByteArray();
}

// CR LF is one break, a lone CR or LF one each: "a", CR LF, LF, "b" gives "a", an empty line and
// "b". A break at the very end adds no empty line.
QList<QByteArray> SplitLines(const QByteArray &bytes)
{
  QList<QByteArray> lines;
  qsizetype start = 0;
  const qsizetype size = bytes.size();
  for (qsizetype i = 0; i < size; ++i) {
    const char c = bytes.at(i);
    if (c != '\r' && c != '\n')
      continue;
    lines.append(bytes.mid(start, i - start));
    if (c == '\r' && i + 1 < size && bytes.at(i + 1) == '\n')
      ++i;
    start = i + 1;
  }
  if (start < size)
    lines.append(bytes.mid(start));
  return lines;
}

// The keys before the first section that say how the rest is written. The line after the
// header is the language name and never one of them.
struct TEncodingKeys {
  bool Utf8 = false;
  int Charset = 1;
};

TEncodingKeys ReadEncodingKeys(const QList<QByteArray> &lines)
{
  TEncodingKeys keys;
  bool skipNext = false;
  for (const QByteArray &line : lines) {
    if (skipNext) {
      skipNext = false;
      continue;
    }
    // Tested before IsSectionLine, because the header also begins with "[" and would end the loop
    // before any key was read.
    if (line.startsWith("[Intl File")) {
      skipNext = true;
      continue;
    }
    if (IsSectionLine(line))
      break;
    if (ValueOfKey(line, "Format") == "UTF8")
      keys.Utf8 = true;
    const QByteArray charset = ValueOfKey(line, "Charset");
    if (!charset.isEmpty()) {
      bool ok = false;
      const int number = charset.toInt(&ok);
      // A value that is not a number counts as 1; of several Charset lines the last one holds.
      keys.Charset = ok ? number : 1;
    }
  }
  return keys;
}

QString DecodeWithIconv(const QByteArray &bytes, const QByteArray &codePage, bool *valid)
{
  *valid = true;
  iconv_t converter = iconv_open("UTF-8", codePage.constData());
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    *valid = false;
    return QString::fromLatin1(bytes);
  }
  QByteArray output;
  output.resize(bytes.size() * 4 + 16);
  char *in = const_cast<char *>(bytes.constData());
  size_t inLeft = size_t(bytes.size());
  char *out = output.data();
  size_t outLeft = size_t(output.size());
  while (inLeft > 0) {
    // iconv moves both pointers and lowers both counts as it goes, so after an error the loop
    // resumes from the byte that stopped it.
    if (iconv(converter, &in, &inLeft, &out, &outLeft) != size_t(-1))
      break;
    if (errno == E2BIG)
      break; // cannot happen with four bytes out for each byte in; stop rather than loop
    // A byte the code page does not define: show a replacement and go on after it.
    *valid = false;
    ++in;
    --inLeft;
    // These three bytes are U+FFFD in UTF-8 and become one character in the result.
    if (outLeft >= 3) {
      *out++ = char(0xEF);
      *out++ = char(0xBF);
      *out++ = char(0xBD);
      outLeft -= 3;
    }
  }
  iconv_close(converter);
  // outLeft is the unused rest of the buffer; cutting it off leaves just the bytes written.
  output.truncate(output.size() - qsizetype(outLeft));
  return QString::fromUtf8(output);
}

} // namespace

TLanguageState &LanguageState()
{
  static TLanguageState state;
  return state;
}

bool SplitLanguageKey(const QString &line, TLanguageKey &key)
{
  // Only the first "=" and the first "." before it divide the line: "a.b.c=x=y" gives Name "a",
  // Property "b.c" and Value "x=y".
  const qsizetype equals = line.indexOf(QLatin1Char('='));
  if (equals < 0)
    return false;
  const QString name = line.left(equals);
  key.Value = line.mid(equals + 1);
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  if (dot < 0) {
    key.Name = name;
    key.Property.clear();
  } else {
    key.Name = name.left(dot);
    key.Property = name.mid(dot + 1);
  }
  return true;
}

bool HasTranslatableText(const QString &text)
{
  // The range also holds the six signs between 'Z' and 'a', so "[1]" counts as text and "12:30"
  // does not.
  for (const QChar c : text)
    if (c.unicode() >= 65 && c.unicode() <= 122)
      return true;
  return false;
}

QByteArray CodePageOfCharset(int charset)
{
  switch (charset) {
  case 0:
  case 1:
    return "CP1252";
  case 238:
    return "CP1250";
  case 204:
    return "CP1251";
  case 161:
    return "CP1253";
  case 162:
    return "CP1254";
  case 177:
    return "CP1255";
  case 178:
    return "CP1256";
  case 186:
    return "CP1257";
  case 163:
    return "CP1258";
  case 222:
    return "CP874";
  case 128:
    return "CP932";
  case 129:
    return "CP949";
  case 134:
    return "CP936";
  case 136:
    return "CP950";
  // The empty result marks an unknown number; DecodeLanguageFile then reads the file as 1252 and
  // says so.
  default:
    return QByteArray();
  }
}

QStringList DecodeLanguageFile(const QByteArray &bytes, QString *problem)
{
  // Line ends are plain ASCII in every code page a language file may use, so the keys can be
  // read before the text is decoded, and the text is decoded in one piece.
  const TEncodingKeys keys = ReadEncodingKeys(SplitLines(bytes));
  QString text;
  QString trouble;
  if (keys.Utf8) {
    text = QString::fromUtf8(bytes);
  } else {
    QByteArray codePage = CodePageOfCharset(keys.Charset);
    if (codePage.isEmpty()) {
      trouble = QStringLiteral("unknown charset %1, read as 1252").arg(keys.Charset);
      codePage = CodePageOfCharset(1);
    }
    bool valid = true;
    text = DecodeWithIconv(bytes, codePage, &valid);
    // An unknown charset noted above is kept and not replaced by this message.
    if (!valid && trouble.isEmpty())
      trouble = QStringLiteral("bytes that are not valid in code page ") + QLatin1String(codePage);
  }
  if (problem)
    *problem = trouble;
  QStringList lines;
  qsizetype start = 0;
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size; ++i) {
    const QChar c = text.at(i);
    if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
      continue;
    lines.append(text.mid(start, i - start));
    if (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n'))
      ++i;
    start = i + 1;
  }
  if (start < size)
    lines.append(text.mid(start));
  return lines;
}

bool ReadLanguageFile(const QString &path, QStringList &lines, QString *problem)
{
  QFile file(path);
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
    return false;
  const QByteArray bytes = file.read(kMaxLanguageFileSize);
  QString trouble;
  lines = DecodeLanguageFile(bytes, &trouble);
  // Bytes left over mean the size limit cut the file. The note joins whatever decoding reported,
  // and trimmed() drops its leading space when it stands alone.
  if (!file.atEnd())
    trouble += QStringLiteral(" read only the first %1 bytes").arg(kMaxLanguageFileSize);
  if (problem)
    *problem = trouble.trimmed();
  return true;
}

QString LanguageCodeOfFile(const QString &fileName)
{
  const QString name = QFileInfo(fileName).fileName();
  if (!name.startsWith(QStringLiteral("vt_"), Qt::CaseInsensitive) ||
      !name.endsWith(QStringLiteral(".int"), Qt::CaseInsensitive) || name.size() <= 7)
    return QString();
  // The 7 is the length of "vt_" and ".int" together: "VT_DE.INT" has nine characters, so two are
  // taken from position 3 and lowered to "de".
  return name.mid(3, name.size() - 7).toLower();
}
