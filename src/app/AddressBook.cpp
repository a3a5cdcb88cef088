/*
 * Turns vCard bytes into pairs of name and address, all gathered in the TAddressBookReading that
 * is passed along. ReadAddressBook chooses the files and hands the bytes of each to ReadVCardText,
 * which joins folded lines, splits each into a property, decodes the few it wants and adds a
 * card's contacts when the card ends. Lines stay bytes until their encoding and character set are
 * known, so joining must come before decoding. A bad line becomes an entry in SkippedLines and the
 * reading goes on; Error is kept for a book that cannot be read at all.
 */
#include "app/AddressBook.h"

#include "platform/Registry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#include <iconv.h>

#include <algorithm>
#include <optional>

namespace
{

// A contacts file larger than this is not an address book a person keeps; reading it whole
// would only cost memory.
constexpr qint64 kMaxVCardFileBytes = 64 * 1024 * 1024;
// A longer logical line (folded or not) is cut off and skipped rather than grown without end.
constexpr qsizetype kMaxLogicalLineBytes = 1024 * 1024;

// One logical line: the physical lines it was unfolded from start at Number.
struct TLogicalLine {
  QByteArray Text;
  // Counted from 1, for the messages in SkippedLines.
  int Number = 0;
  // Set when a continuation would take Text past the limit. Text is then incomplete, so the reader
  // drops the whole line.
  bool TooLong = false;
};

// Keeps the encoding check to the part before the colon, so a value that merely mentions
// QUOTED-PRINTABLE does not count.
QByteArray namePart(const QByteArray &line)
{
  const qsizetype colon = line.indexOf(':');
  return colon < 0 ? line : line.left(colon);
}

// vCard 2.1 writers break quoted-printable values with a soft line break ("=" at the end)
// and do not indent the next line, so only the encoding tells that the line goes on.
bool endsWithSoftBreak(const QByteArray &line)
{
  return line.endsWith('=') && namePart(line).toUpper().contains("QUOTED-PRINTABLE");
}

QList<TLogicalLine> unfold(const QByteArray &text)
{
  QList<TLogicalLine> lines;
  int number = 0;
  qsizetype start = 0;
  while (start < text.size()) {
    qsizetype end = text.indexOf('\n', start);
    if (end < 0)
      end = text.size();
    QByteArray physical = text.mid(start, end - start);
    start = end + 1;
    ++number;
    if (physical.endsWith('\r'))
      physical.chop(1);
    const bool continued = !lines.isEmpty() && !physical.isEmpty() &&
                           (physical.front() == ' ' || physical.front() == '\t');
    if (continued) {
      // Only one blank marks the fold; further ones belong to the value.
      physical.remove(0, 1);
    } else if (!lines.isEmpty() && endsWithSoftBreak(lines.last().Text)) {
      // The "=" must go before the next line is added: "Jo=" joined to "Ed" would otherwise decode
      // "=Ed" as the single byte 0xED.
      lines.last().Text.chop(1);
    } else {
      lines.append(TLogicalLine{physical, number, false});
      continue;
    }
    TLogicalLine &last = lines.last();
    if (last.Text.size() + physical.size() > kMaxLogicalLineBytes)
      last.TooLong = true;
    else
      last.Text.append(physical);
  }
  return lines;
}

// Splits at separator where it is not inside double quotes (parameter values may be quoted).
QList<QByteArray> splitOutsideQuotes(const QByteArray &text, char separator)
{
  QList<QByteArray> parts;
  bool quoted = false;
  qsizetype from = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == '"')
      quoted = !quoted;
    else if (text[i] == separator && !quoted) {
      parts.append(text.mid(from, i - from));
      from = i + 1;
    }
  }
  // The rest is added even when empty, so there is at least one part; parseProperty takes the
  // first without checking.
  parts.append(text.mid(from));
  return parts;
}

// Gives 0 to 15, or -1 for a character that is no hex digit.
int hexValue(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

// A "=" not followed by two hex digits is kept as it is: a lone "=" in an address is more
// likely than a writer that meant something by it.
QByteArray decodeQuotedPrintable(const QByteArray &value)
{
  QByteArray out;
  out.reserve(value.size());
  for (qsizetype i = 0; i < value.size(); ++i) {
    // Both digits must lie inside the value before they are looked at. The result is still bytes:
    // "=C3=A9" gives two, which only decodeCharset turns into one letter.
    if (value[i] == '=' && i + 2 < value.size() && hexValue(value[i + 1]) >= 0 &&
        hexValue(value[i + 2]) >= 0) {
      out.append(char(hexValue(value[i + 1]) * 16 + hexValue(value[i + 2])));
      i += 2;
    } else {
      out.append(value[i]);
    }
  }
  return out;
}

// Gives nothing when iconv does not know the character set or rejects the bytes. UTF-8, also
// assumed when no set is named, does not fail: bytes that are not valid UTF-8 are read as Latin-1.
std::optional<QString> decodeCharset(const QByteArray &bytes, const QByteArray &charset)
{
  if (charset.isEmpty() || charset.compare("UTF-8", Qt::CaseInsensitive) == 0) {
    // Stateless makes a sequence cut off at the end count as an error instead of being kept for a
    // next call, so the fallback below sees it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    // Old 2.1 cards without a CHARSET are often in the writer's 8-bit code page.
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
  }
  iconv_t converter = iconv_open("UTF-8", charset.constData());
  if (converter == iconv_t(-1))
    return std::nullopt;
  QByteArray in = bytes;
  // Room for four bytes of UTF-8 per input byte and a little more: 10 bytes in, 56 out. iconv
  // fails when the room runs out.
  QByteArray out(bytes.size() * 4 + 16, Qt::Uninitialized);
  char *inPtr = in.data();
  size_t inLeft = size_t(in.size());
  char *outPtr = out.data();
  size_t outLeft = size_t(out.size());
  const size_t result = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(converter);
  if (result == size_t(-1))
    return std::nullopt;
  // iconv lowered outLeft by what it wrote; what remains is the unused tail.
  out.truncate(out.size() - qsizetype(outLeft));
  return QString::fromUtf8(out);
}

// Undoes the backslash escapes of text values (\, \; \\ \n).
QString unescape(const QString &value)
{
  QString out;
  out.reserve(value.size());
  for (qsizetype i = 0; i < value.size(); ++i) {
    if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
      // Stepping past the escaped character keeps it from being read as an escape itself: two
      // backslashes and an "n" give a backslash and an "n", not a space.
      const QChar next = value[++i];
      out.append(next == QLatin1Char('n') || next == QLatin1Char('N') ? QChar(u' ') : next);
    } else {
      out.append(value[i]);
    }
  }
  return out;
}

// Splits a structured value at the ";" that are not escaped.
QStringList splitComponents(const QString &value)
{
  QStringList parts;
  QString current;
  for (qsizetype i = 0; i < value.size(); ++i) {
    if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
      // The backslash stays in, because nameFromN unescapes each part after the split. Unescaping
      // first would turn an escaped ";" into a separator.
      current.append(value[i]);
      current.append(value[++i]);
    } else if (value[i] == QLatin1Char(';')) {
      parts.append(current);
      current.clear();
    } else {
      current.append(value[i]);
    }
  }
  parts.append(current);
  return parts;
}

// N is Family;Given;Additional;Prefix;Suffix; people read it in the other order.
QString nameFromN(const QString &value)
{
  QStringList parts = splitComponents(value);
  // Adds empty parts or drops surplus ones, so that the indexes 0 to 4 below exist whatever the
  // card holds.
  parts.resize(5);
  QStringList words;
  // "Doe;Jane;Q.;Dr.;" becomes "Dr. Jane Q. Doe"; the empty suffix adds no blank.
  for (int index : {3, 1, 2, 0, 4}) {
    QString part = unescape(parts.at(index)).simplified();
    if (!part.isEmpty())
      words.append(part);
  }
  return words.join(QLatin1Char(' '));
}

// A test of shape only: something before and after the first "@", and no white space. "a@b"
// passes, "@b" and "a@" do not.
bool looksLikeAddress(const QString &address)
{
  const qsizetype at = address.indexOf(QLatin1Char('@'));
  return at > 0 && at < address.size() - 1 &&
         std::none_of(address.begin(), address.end(), [](QChar c) { return c.isSpace(); });
}

struct TProperty {
  QByteArray Name; // upper case, without its group
  QByteArray Encoding;
  QByteArray Charset;
  // As it stands in the line, still encoded.
  QByteArray Value;
};

std::optional<TProperty> parseProperty(const QByteArray &line)
{
  qsizetype colon = -1;
  bool quoted = false;
  for (qsizetype i = 0; i < line.size() && colon < 0; ++i) {
    if (line[i] == '"')
      quoted = !quoted;
    else if (line[i] == ':' && !quoted)
      colon = i;
  }
  if (colon <= 0)
    return std::nullopt;
  const QList<QByteArray> parts = splitOutsideQuotes(line.left(colon), ';');
  TProperty property;
  property.Name = parts.first().trimmed().toUpper();
  const qsizetype dot = property.Name.lastIndexOf('.');
  if (dot >= 0)
    property.Name = property.Name.mid(dot + 1);
  if (property.Name.isEmpty())
    return std::nullopt;
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const qsizetype equals = parts[i].indexOf('=');
    // A parameter without "=" has an empty key and its word as the value, which is how 2.1 cards
    // write a bare QUOTED-PRINTABLE.
    const QByteArray key = (equals < 0 ? QByteArray() : parts[i].left(equals)).trimmed().toUpper();
    QByteArray value = (equals < 0 ? parts[i] : parts[i].mid(equals + 1)).trimmed();
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
      value = value.mid(1, value.size() - 2);
    const QByteArray upper = value.toUpper();
    if (key == "CHARSET")
      property.Charset = value;
    else if (key == "ENCODING" ||
             (key.isEmpty() && (upper == "QUOTED-PRINTABLE" || upper == "BASE64" || upper == "B")))
      property.Encoding = upper;
  }
  property.Value = line.mid(colon + 1);
  return property;
}

// The property's value as text; nothing when its charset is unknown.
std::optional<QString> propertyText(const TProperty &property)
{
  // The transfer encoding is undone first, since the character set describes the bytes it yields.
  QByteArray bytes = property.Value;
  if (property.Encoding == "QUOTED-PRINTABLE")
    bytes = decodeQuotedPrintable(bytes);
  else if (property.Encoding == "BASE64" || property.Encoding == "B")
    bytes = QByteArray::fromBase64(bytes);
  return decodeCharset(bytes, property.Charset);
}

struct TCard {
  QString FormattedName;
  QString StructuredName;
  QStringList Emails;
};

// FN wins over N for the name. A card without addresses adds nothing.
void finishCard(const TCard &card, TAddressBookReading &reading)
{
  const QString name = card.FormattedName.isEmpty() ? card.StructuredName : card.FormattedName;
  for (const QString &email : card.Emails)
    reading.Contacts.append(TAddressBookContact{name, email});
}

// The iterator promises no order, so the caller sorts. Files without read permission are left out
// here, with no entry in SkippedLines.
void addFiles(const QString &folder, QStringList &files)
{
  QDirIterator it(folder, {QStringLiteral("*.vcf"), QStringLiteral("*.VCF")},
                  QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
  while (it.hasNext())
    files.append(it.next());
}

} // namespace

// Adds to reading and clears nothing, so one reading can collect many files.
void ReadVCardText(const QByteArray &text, const QString &source, TAddressBookReading &reading)
{
  auto skip = [&](const TLogicalLine &line, const char *why) {
    reading.SkippedLines.append(
        QStringLiteral("%1:%2: %3").arg(source).arg(line.Number).arg(QLatin1String(why)));
  };
  int depth = 0; // cards nested in a card (a 2.1 AGENT) are not contacts of the book
  TCard card;
  for (const TLogicalLine &line : unfold(text)) {
    if (line.Text.trimmed().isEmpty())
      continue;
    if (line.TooLong) {
      skip(line, "line too long");
      continue;
    }
    const std::optional<TProperty> property = parseProperty(line.Text);
    if (!property) {
      skip(line, "not a vCard property");
      continue;
    }
    const QByteArray value = property->Value.trimmed().toUpper();
    if (property->Name == "BEGIN" && value == "VCARD") {
      // Only the outermost BEGIN starts afresh; a nested one raises depth to 2 and leaves the
      // outer card's data alone.
      if (depth++ == 0)
        card = TCard{};
      continue;
    }
    if (property->Name == "END" && value == "VCARD") {
      // Tested before the decrement, so a stray END cannot take depth below zero.
      if (depth == 0)
        skip(line, "END without BEGIN");
      else if (--depth == 0)
        finishCard(card, reading);
      continue;
    }
    if (depth == 0) {
      skip(line, "outside a card");
      continue;
    }
    if (depth > 1)
      continue;
    // Chosen before decoding, so a photo is not decoded for nothing and an odd character set in an
    // unused property is not reported.
    const bool wanted =
        property->Name == "FN" || property->Name == "N" || property->Name == "EMAIL";
    if (!wanted)
      continue;
    const std::optional<QString> decoded = propertyText(*property);
    if (!decoded) {
      skip(line, "unknown or broken character set");
      continue;
    }
    if (property->Name == "FN") {
      card.FormattedName = unescape(*decoded).simplified();
    } else if (property->Name == "N") {
      card.StructuredName = nameFromN(*decoded);
    } else {
      QString address = unescape(*decoded).trimmed();
      if (address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        address.remove(0, 7);
      if (address.isEmpty())
        continue;
      if (!looksLikeAddress(address)) {
        skip(line, "not an e-mail address");
        continue;
      }
      // Repeats are dropped within one card only; two cards may give the same address.
      if (!card.Emails.contains(address, Qt::CaseInsensitive))
        card.Emails.append(address);
    }
  }
  if (depth > 0) {
    // A file cut short keeps the addresses of its last card.
    reading.SkippedLines.append(QStringLiteral("%1: the last card has no END").arg(source));
    finishCard(card, reading);
  }
}

TAddressBookReading ReadAddressBook(const QString &path)
{
  TAddressBookReading reading;
  const QFileInfo info(path);
  QStringList files;
  if (path.isEmpty()) {
    reading.Error = QStringLiteral("No address book is set up and there is no contacts folder.");
    return reading;
  }
  if (!info.exists()) {
    reading.Error = QStringLiteral("The address book %1 does not exist.").arg(path);
    return reading;
  }
  if (info.isDir()) {
    addFiles(path, files);
    // Sorted by full path, so the contacts come in the same order at each reading.
    std::sort(files.begin(), files.end());
  } else {
    files.append(path);
  }
  for (const QString &name : files) {
    QFile file(name);
    if (file.size() > kMaxVCardFileBytes) {
      reading.SkippedLines.append(QStringLiteral("%1: too large for an address book").arg(name));
      continue;
    }
    if (!file.open(QIODevice::ReadOnly)) {
      // A single file that cannot be opened is the whole book, hence an error; in a folder the
      // others still count.
      if (!info.isDir()) {
        reading.Error = QStringLiteral("%1: %2").arg(name, file.errorString());
        return reading;
      }
      reading.SkippedLines.append(QStringLiteral("%1: %2").arg(name, file.errorString()));
      continue;
    }
    ReadVCardText(file.readAll(), name, reading);
  }
  return reading;
}

// A path from the settings is returned unchecked; if it is gone, ReadAddressBook reports that. An
// empty result gets its own message there.
QString AddressBookPath()
{
  const QString chosen = Registry().readString(QStringLiteral("AddressBookFile"));
  if (!chosen.isEmpty())
    return chosen;
  const QString contacts = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/contacts");
  return QFileInfo(contacts).isDir() ? contacts : QString();
}

// Reads the whole book to answer, so it costs as much as ReadAddressBook. A book with an error
// counts as having none.
bool AddressBookHasContacts(const QString &path)
{
  return !ReadAddressBook(path).Contacts.isEmpty();
}
