#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

class QIODevice;

// The installation payload behind the program image, in file order:
//   program image | marker | entries (112-byte header + packed data each) | trailer
// The trailer is the file offset of the first entry header and the ending value; an optional
// signature may follow it. Integers are little-endian.
namespace Payload
{
constexpr std::uint32_t kMarker = 0xABBA1973;  // directly in front of the first entry
constexpr std::uint32_t kTrailer = 0xABC01973; // ends the payload
constexpr int kHeaderSize = 112;
constexpr int kMaxNameLength = 99;
constexpr int kScanSize = 15500; // how far back from the end the trailer is looked for
// The entry that patches the copy of the program file and is never written as a file.
inline const QString kPatchRecordName = QStringLiteral("offsets%.dat");

struct TLocation {
  qint64 Start = 0; // offset of the first entry header
  qint64 End = 0;   // offset just behind the trailer's ending value
  // The installed program file is this many first bytes of the file.
  qint64 programLength() const { return Start - 4; }
};

struct TEntry {
  QString Name;          // as stored, "\" separating folders
  QString RelativePath;  // the same with "/"
  qint64 DataOffset = 0; // file offset of the packed data
  qint64 PackedSize = 0;
  qint64 UnpackedSize = 0;
  bool isPatchRecord() const { return Name == kPatchRecordName; }
};

using TPatchLine = std::pair<qint64, std::uint32_t>;

// Where the payload of the file lies, or nothing when it carries none. The device must be
// open for reading and seekable.
std::optional<TLocation> FindPayload(QIODevice &file);
std::optional<TLocation> FindPayload(const QString &path);
// The same, over bytes in memory (the fuzzer's entry).
std::optional<TLocation> FindPayloadInBytes(QByteArrayView file);

// Reads and checks every entry header before anything is unpacked. A payload that would make
// the installer write outside its folder, read past the file or invent data is refused with
// the reason in error.
std::optional<QList<TEntry>> ReadEntries(QIODevice &file, const TLocation &location,
                                         QString *error);

// The entry name as a path below the installation folder, or nothing when it is empty,
// absolute or climbs out of the folder.
std::optional<QString> RelativeEntryPath(const QString &name);

// Lines "offset=value" CR LF. Refused when a line is malformed or would write past the copy.
std::optional<QList<TPatchLine>> ParsePatchRecord(const QByteArray &text, qint64 copyLength,
                                                  QString *error);

// Little-endian helpers shared with the packer.
void PutUint32(QByteArray &bytes, qsizetype at, std::uint32_t value);
std::uint32_t GetUint32(const char *bytes);
} // namespace Payload
