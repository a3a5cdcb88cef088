/*
 * Unpacks the payload carried by a program file and then writes that file's own image into the
 * same folder. extract drives the run: it opens the program file, gets the entry list from
 * Payload::ReadEntries, decodes the patch record, passes each wanted entry to writeEntry and ends
 * with writeProgram, which applies the patch lines. One open file serves all these steps, so the
 * reads here seek first. Failures pass through fail, which keeps the text and the refused flag
 * that extract consults itself.
 */
#include "install/TPayloadExtractor.h"

#include "install/LzhufDecoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace
{
// Entries are unpacked through a buffer of this size, and the program image copied in
// pieces of it.
constexpr qint64 kChunk = 8196;
// The progress bar moves after at least this many packed bytes.
constexpr qint64 kProgressStep = 1024;
} // namespace

// Only the part after the last slash is searched, so a dot in a folder name does not count:
// "lib.d/readme" gives an empty string, "a/b.tar.gz" gives "gz".
QString FileExtension(const QString &name)
{
  const QString file = name.section(QLatin1Char('/'), -1);
  const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : file.mid(dot + 1);
}

TPayloadExtractor::TPayloadExtractor(const QString &programPath, const Payload::TLocation &location)
    : m_programPath(programPath), m_location(location)
{
}

// Returns false in every case, so a caller can store the reason and leave in one statement.
bool TPayloadExtractor::fail(const QString &text, bool refusedPayload)
{
  m_error = text;
  m_refused = refusedPayload;
  return false;
}

void TPayloadExtractor::progress(qint64 done, qint64 total) const
{
  if (showProgress)
    showProgress(done, total);
}

// Every file written carries the time of the program file it came from.
void TPayloadExtractor::setTimes(const QString &path) const
{
  // utimensat takes seconds and nanoseconds: 1700000000123 ms becomes 1700000000 s and 123000000
  // ns. The two slots are the access and the modification time.
  const qint64 ms = m_time.toMSecsSinceEpoch();
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = ms / 1000;
  times[0].tv_nsec = times[1].tv_nsec = (ms % 1000) * 1000000;
  ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

bool TPayloadExtractor::extract(const QString &folder, const QString &extension, bool writeLinks,
                                QStringList *writtenFiles)
{
  // An earlier run's failure must not show in this one. m_log is not cleared, so the paths of
  // several runs add up.
  m_error.clear();
  m_refused = false;
  if (showText)
    showText(m_texts.Preparing);
  QFile own(m_programPath);
  if (!own.open(QIODevice::ReadOnly))
    return fail(QStringLiteral("Cannot read %1: %2").arg(m_programPath, own.errorString()), false);
  // Has to be set before the first file is written, because setTimes reads it.
  m_time = QFileInfo(own).lastModified();
  if (m_location.Start <= 0) {
    if (showText)
      showText(m_texts.NothingToUnpack);
    return fail(m_texts.NothingToUnpack, true);
  }
  QString error;
  const std::optional<QList<Payload::TEntry>> entries =
      Payload::ReadEntries(own, m_location, &error);
  if (!entries)
    return fail(error, true);

  const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
  const bool all = extension.isEmpty();
  // An empty extension accepts every name. Otherwise "DLL" accepts "x/y.dll", and a name without
  // an extension is left out.
  const auto wanted = [&](const QString &name) {
    return all || FileExtension(name).compare(extension, Qt::CaseInsensitive) == 0;
  };

  // The patch record is read before anything is written: a bad one stops the run untouched.
  QList<Payload::TPatchLine> patch;
  for (const Payload::TEntry &entry : *entries) {
    if (!entry.isPatchRecord() || !wanted(entry.Name))
      continue;
    if (!own.seek(entry.DataOffset))
      return fail(own.errorString(), false);
    bool overran = false;
    const QByteArray text = LzhufDecode(own.read(entry.PackedSize), entry.UnpackedSize, &overran);
    if (overran)
      return fail(QStringLiteral("The installation data is damaged: the patch record is cut "
                                 "short."),
                  true);
    const auto lines = Payload::ParsePatchRecord(text, m_location.programLength(), &error);
    if (!lines)
      return fail(error, true);
    // A later patch record replaces the lines of an earlier one. If the extension filter leaves
    // the record out, patch stays empty and the image is written unchanged.
    patch = *lines;
  }

  m_log.append(base);
  QDir().mkpath(base);
  if (writeLinks && writeLinkFiles)
    for (const QString &path : writeLinkFiles(base)) {
      setTimes(path);
      m_log.append(path);
    }

  for (const Payload::TEntry &entry : *entries) {
    if (entry.isPatchRecord() || !wanted(entry.Name))
      continue;
    const QString target = base + entry.RelativePath;
    if (showText)
      showText(target);
    // Logged before the write, so a path whose write fails is in the log too.
    m_log.append(target);
    // A failed write is forgiven only when the target exists with exactly UnpackedSize bytes; the
    // stored error is then cleared and the path still goes to writtenFiles. The refused flag is
    // tested first, since damaged data ends the run whatever lies at the target.
    if (!writeEntry(own, entry, target)) {
      if (m_refused)
        return false;
      // A file that is already there as it should be counts as installed.
      if (QFileInfo(target).size() != entry.UnpackedSize || !QFileInfo::exists(target))
        return false;
      m_error.clear();
    }
    if (writtenFiles)
      writtenFiles->append(target);
  }

  // The filter covers the image as well: the default name "vantrel" has no dot, so a run limited
  // to an extension skips it. A failure here ends the run even if the target already exists.
  if (wanted(m_programFileName)) {
    const QString target = base + m_programFileName;
    if (showText)
      showText(target);
    m_log.append(target);
    if (!writeProgram(own, target, patch))
      return false;
  }
  if (showText)
    showText(m_texts.Done);
  progress(1, 1);
  return true;
}

// The packed bytes are read in one piece, then decoded in steps into a temporary file that takes
// the target's name only at commit. An early return therefore leaves an existing target as it was.
bool TPayloadExtractor::writeEntry(QIODevice &own, const Payload::TEntry &entry,
                                   const QString &target)
{
  progress(0, entry.PackedSize);
  if (!own.seek(entry.DataOffset))
    return fail(own.errorString(), false);
  const QByteArray packed = own.read(entry.PackedSize);
  if (packed.size() != entry.PackedSize)
    return fail(QStringLiteral("Cannot read the entry %1").arg(entry.Name), false);
  QDir().mkpath(QFileInfo(target).absolutePath());
  QSaveFile file(target);
  if (!file.open(QIODevice::WriteOnly))
    return fail(QStringLiteral("Cannot write %1: %2").arg(target, file.errorString()), false);

  TLzhufDecoder decoder(packed);
  QByteArray buffer(kChunk, Qt::Uninitialized);
  // 20000 bytes take three rounds of 8196, 8196 and 3608; an empty entry takes none and commits an
  // empty file.
  qint64 left = entry.UnpackedSize;
  qint64 shown = 0;
  while (left > 0) {
    const qint64 piece = std::min(left, kChunk);
    decoder.decode(buffer.data(), piece);
    if (decoder.overran()) {
      file.cancelWriting();
      return fail(QStringLiteral("The installation data is damaged: the entry \"%1\" holds less "
                                 "data than it claims.")
                      .arg(entry.Name),
                  true);
    }
    if (file.write(buffer.constData(), piece) != piece)
      return fail(QStringLiteral("Cannot write %1: %2").arg(target, file.errorString()), false);
    left -= piece;
    // Capped so that the reported position cannot pass the total.
    const qint64 read = std::min(decoder.packedBytesRead(), entry.PackedSize);
    if (read - shown > kProgressStep) {
      shown = read;
      progress(read, entry.PackedSize);
    }
  }
  if (!file.commit())
    return fail(QStringLiteral("Cannot write %1: %2").arg(target, file.errorString()), false);
  // Follows the commit because it works by path, and only now does the path name the new file.
  setTimes(target);
  return true;
}

// Copies the first programLength bytes and patches them inside the temporary file, so the target
// never appears with only some of the patch lines applied.
bool TPayloadExtractor::writeProgram(QIODevice &own, const QString &target,
                                     const QList<Payload::TPatchLine> &patch)
{
  const qint64 length = m_location.programLength();
  progress(0, length);
  QSaveFile file(target);
  // The running program keeps its own copy while a new one takes its name.
  if (!file.open(QIODevice::WriteOnly) || !own.seek(0))
    return fail(QStringLiteral("Cannot write %1: %2").arg(target, file.errorString()), false);
  QByteArray buffer(kChunk, Qt::Uninitialized);
  qint64 copied = 0;
  while (copied < length) {
    const qint64 got = own.read(buffer.data(), std::min(kChunk, length - copied));
    if (got <= 0)
      break;
    if (file.write(buffer.constData(), got) != got)
      return fail(QStringLiteral("Cannot write %1: %2").arg(target, file.errorString()), false);
    copied += got;
    progress(copied, length);
  }
  QByteArray value(4, '\0');
  // Each line seeks to its own offset, so the lines need no order; where two overlap, the later
  // one wins.
  for (const auto &[offset, number] : patch) {
    Payload::PutUint32(value, 0, number);
    if (!file.seek(offset) || file.write(value) != 4)
      return fail(QStringLiteral("Cannot patch %1: %2").arg(target, file.errorString()), false);
  }
  if (!file.commit())
    return fail(QStringLiteral("Cannot write %1: %2").arg(target, file.errorString()), false);
  // A newly created file is not executable, so the run permission is given here, once the file has
  // its final name.
  QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                    QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                    QFileDevice::ExeOther);
  setTimes(target);
  return true;
}
