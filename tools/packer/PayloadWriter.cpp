/*
 * Lays out the setup file in memory: the program, four zero bytes, the marker, the packed entries,
 * the patch record, the offset of the first entry and the trailer. PackEntry compresses each
 * block, and EntryHeader records both sizes because the packed stream carries no length.
 */
#include "PayloadWriter.h"

#include "LzhufEncoder.h"

QByteArray EntryHeader(const QString &name, quint32 packedSize, quint32 unpackedSize)
{
  // Byte 0 holds the name's length and the name follows from byte 1. A longer name is cut, so
  // callers must check the length first.
  const QByteArray latin = name.toLatin1().left(Payload::kMaxNameLength);
  QByteArray header(Payload::kHeaderSize, '\0');
  header[0] = static_cast<char>(latin.size());
  header.replace(1, latin.size(), latin);
  Payload::PutUint32(header, 104, packedSize);
  Payload::PutUint32(header, 108, unpackedSize);
  return header;
}

QByteArray PackEntry(const QString &name, const QByteArray &data)
{
  const QByteArray packed = LzhufEncode(data);
  return EntryHeader(name, static_cast<quint32>(packed.size()), static_cast<quint32>(data.size())) +
         packed;
}

QByteArray BuildSetupFile(const QByteArray &program, const QList<TPayloadFile> &files,
                          const QList<Payload::TPatchLine> &extraPatch)
{
  QByteArray out = program;
  // The copy the installer writes ends with the marker value, so that it never takes itself
  // for an installer: the patch record puts it there.
  const qint64 markOffset = out.size();
  out.append(4, '\0');
  QByteArray word(4, '\0');
  Payload::PutUint32(word, 0, Payload::kMarker);
  out.append(word);
  // Taken after the marker, so the stored offset leads directly to the first entry header.
  const qint64 start = out.size();
  for (const TPayloadFile &file : files)
    out.append(PackEntry(file.Name, file.Data));
  QByteArray patch;
  for (const auto &[offset, value] : extraPatch)
    patch += QByteArray::number(offset) + '=' + QByteArray::number(value) + "\r\n";
  patch += QByteArray::number(markOffset) + '=' + QByteArray::number(Payload::kMarker) + "\r\n";
  out.append(PackEntry(Payload::kPatchRecordName, patch));
  Payload::PutUint32(word, 0, static_cast<quint32>(start));
  out.append(word);
  Payload::PutUint32(word, 0, Payload::kTrailer);
  out.append(word);
  return out;
}
