/*
 * Finds the payload behind a program image and checks its structure before anything is unpacked.
 * FindPayload() works from the end of the file: the trailer gives the offset of the first entry,
 * and the marker in front of that offset must agree. ReadEntries() then steps from header to
 * header within those bounds and passes each name through RelativeEntryPath(). ParsePatchRecord()
 * works apart from them, on text that is already unpacked. Failures come back as an empty
 * optional, with a reason where the caller gave a place for one.
 */
#include "install/Payload.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>

#include <algorithm>

namespace Payload
{
namespace
{
// At most six unpacked bytes per packed bit: the cheapest copy costs ten bits (a one-bit
// length symbol and a nine-bit position) and yields 60 bytes.
constexpr qint64 kMaxBytesPerPackedBit = 6;

bool ReadAt(QIODevice &file, qint64 offset, char *to, qint64 size)
{
  // A short read counts as failure, so callers never look at a partly filled buffer.
  return file.seek(offset) && file.read(to, size) == size;
}

QString Refused(const QString &reason)
{
  return QStringLiteral("The installation data is damaged: %1.").arg(reason);
}
} // namespace

void PutUint32(QByteArray &bytes, qsizetype at, std::uint32_t value)
{
  // Overwrites four existing bytes and does not grow the array, which must already reach at + 4.
  for (int i = 0; i < 4; ++i)
    bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t GetUint32(const char *bytes)
{
  std::uint32_t value = 0;
  // Starts with the highest byte; the cast to unsigned keeps a byte of 0x80 or more from spreading
  // its sign into the upper bits.
  for (int i = 3; i >= 0; --i)
    value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
  return value;
}

std::optional<TLocation> FindPayload(QIODevice &file)
{
  const qint64 size = file.size();
  // The marker, the start offset and the ending value alone take 12 bytes.
  if (size < 12)
    return std::nullopt;
  char last[4];
  if (!ReadAt(file, size - 4, last, 4))
    return std::nullopt;
  TLocation location;
  if (GetUint32(last) == kTrailer) {
    char start[4];
    if (!ReadAt(file, size - 8, start, 4))
      return std::nullopt;
    location = {GetUint32(start), size};
  } else if (GetUint32(last) == kMarker) {
    // An installed program file: it never carries a payload, whatever it holds.
    return std::nullopt;
  } else {
    // A signature may follow the trailer: look for it in the file's tail.
    const qint64 blockSize = std::min<qint64>(size, kScanSize);
    QByteArray block(blockSize, Qt::Uninitialized);
    if (!ReadAt(file, size - blockSize, block.data(), blockSize))
      return std::nullopt;
    const QByteArray ending("\x73\x19\xC0\xAB", 4);
    // Searching from 4 keeps the start offset, which lies in the four bytes before the ending
    // value, inside the block.
    const qsizetype k = block.indexOf(ending, 4);
    if (k < 0 || k > blockSize - 4)
      return std::nullopt;
    // Turns the block position into a file offset: in a file of 20000 bytes the block begins at
    // 4500, so a match at k = 1000 puts End at 5504.
    location = {GetUint32(block.constData() + k - 4), size - blockSize + k + 4};
  }
  // The marker in front of the first entry confirms it: a program file may hold the ending
  // value by chance, never both at the right distance.
  char marker[4];
  // The range tests come first so that the marker is not read at a negative offset. Start + 8
  // equal to End passes: that is a payload without entries.
  if (location.Start < 4 || location.Start + 8 > location.End ||
      !ReadAt(file, location.Start - 4, marker, 4) || GetUint32(marker) != kMarker)
    return std::nullopt;
  return location;
}

std::optional<TLocation> FindPayload(const QString &path)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return std::nullopt;
  return FindPayload(file);
}

std::optional<TLocation> FindPayloadInBytes(QByteArrayView bytes)
{
  // Wraps the caller's memory without copying it, so the bytes must stay valid until the search
  // returns.
  QByteArray copy = QByteArray::fromRawData(bytes.data(), bytes.size());
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  return FindPayload(buffer);
}

std::optional<QString> RelativeEntryPath(const QString &name)
{
  if (name.isEmpty() || name.startsWith(QLatin1Char('\\')) || name.startsWith(QLatin1Char('/')) ||
      name.contains(QChar(0)))
    return std::nullopt;
  QString path = name;
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  const QStringList parts = path.split(QLatin1Char('/'));
  // Runs after the separators are unified, so mixed ones are caught too. "bin\a.txt" becomes
  // "bin/a.txt", while "a\..\b", a doubled separator and a trailing one are refused.
  for (const QString &part : parts)
    if (part.isEmpty() || part == QLatin1String("..") || part == QLatin1String("."))
      return std::nullopt;
  return path;
}

std::optional<QList<TEntry>> ReadEntries(QIODevice &file, const TLocation &location, QString *error)
{
  const auto refuse = [error](const QString &reason) {
    if (error)
      *error = Refused(reason);
    return std::nullopt;
  };
  const qint64 fileSize = file.size();
  // Checked again here because the location comes from the caller and need not belong to this
  // file.
  if (location.Start < 4 || location.End > fileSize || location.Start + 8 > location.End)
    return refuse(QStringLiteral("the payload lies outside the file"));
  QList<TEntry> entries;
  const qint64 entriesEnd = location.End - 8; // the trailer is no entry
  qint64 at = location.Start;
  while (at < entriesEnd) {
    char header[kHeaderSize];
    // Each round advances by at least one header and never beyond entriesEnd, so the loop ends
    // exactly there or refuses the payload.
    if (at + kHeaderSize > entriesEnd || !ReadAt(file, at, header, kHeaderSize))
      return refuse(QStringLiteral("an entry header at offset %1 runs past the payload").arg(at));
    const int nameLength = static_cast<std::uint8_t>(header[0]);
    // The name starts at header byte 1, so the limit of 99 keeps it clear of the sizes at 104 and
    // 108.
    if (nameLength > kMaxNameLength)
      return refuse(QStringLiteral("an entry name at offset %1 is too long").arg(at));
    TEntry entry;
    entry.Name = QString::fromLatin1(header + 1, nameLength);
    entry.PackedSize = GetUint32(header + 104);
    entry.UnpackedSize = GetUint32(header + 108);
    entry.DataOffset = at + kHeaderSize;
    const std::optional<QString> path = RelativeEntryPath(entry.Name);
    if (!path)
      return refuse(
          QStringLiteral("the entry name \"%1\" leaves the installation folder").arg(entry.Name));
    entry.RelativePath = *path;
    if (entry.DataOffset + entry.PackedSize > entriesEnd)
      return refuse(QStringLiteral("the entry \"%1\" runs past the payload").arg(entry.Name));
    // Ten packed bytes may claim at most 480 unpacked ones, and an entry without packed data must
    // be empty. The sizes are 32-bit values held in 64 bits, so the product cannot overflow.
    if (entry.UnpackedSize > entry.PackedSize * 8 * kMaxBytesPerPackedBit)
      return refuse(
          QStringLiteral("the entry \"%1\" claims more data than it holds").arg(entry.Name));
    entries.append(entry);
    at = entry.DataOffset + entry.PackedSize;
  }
  return entries;
}

std::optional<QList<TPatchLine>> ParsePatchRecord(const QByteArray &text, qint64 copyLength,
                                                  QString *error)
{
  const auto refuse = [error](const QString &reason) {
    if (error)
      *error = Refused(reason);
    return std::nullopt;
  };
  QList<TPatchLine> lines;
  qsizetype at = 0;
  while (at < text.size()) {
    const qsizetype end = text.indexOf("\r\n", at);
    // The last line needs its CR LF as well; an empty record gives an empty list.
    if (end < 0)
      return refuse(QStringLiteral("a patch line has no line end"));
    const QByteArray line = text.mid(at, end - at);
    at = end + 2;
    const qsizetype equals = line.indexOf('=');
    bool offsetOk = false;
    bool valueOk = false;
    const qint64 offset = equals > 0 ? line.left(equals).toLongLong(&offsetOk) : -1;
    const qulonglong value = equals > 0 ? line.mid(equals + 1).toULongLong(&valueOk) : 0;
    // The digit check is needed besides the conversions, which would accept a sign or surrounding
    // blanks. "=5", "5=" and a blank line are refused too.
    if (!offsetOk || !valueOk || offset < 0 || value > 0xFFFFFFFFu ||
        !std::all_of(line.begin(), line.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == '='; }))
      return refuse(QStringLiteral("the patch line \"%1\" is not offset=value")
                        .arg(QString::fromLatin1(line)));
    if (offset + 4 > copyLength)
      return refuse(QStringLiteral("the patch offset %1 lies past the program file").arg(offset));
    // Lines keep their order in the record, and a repeated offset stays in the list.
    lines.append({offset, static_cast<std::uint32_t>(value)});
  }
  return lines;
}
} // namespace Payload
