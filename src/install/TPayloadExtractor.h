#pragma once

#include "install/Payload.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

// Unpacks the payload of a program file into a folder: the entries, then the program image
// itself with the patch record applied. Every path written goes to the installation log.
//
// A file in use is never a problem here: each file is written beside its target under a
// temporary name and renamed over it, which a running program or loaded library survives.
class TPayloadExtractor
{
public:
  TPayloadExtractor(const QString &programPath, const Payload::TLocation &location);

  // What the window shows while it works; both may stay empty.
  std::function<void(const QString &text)> showText;
  std::function<void(qint64 done, qint64 total)> showProgress;
  // Writes the web site and support link files into the folder and returns their paths.
  std::function<QStringList(const QString &folder)> writeLinkFiles;

  // The name the program image is written under in the folder.
  void setProgramFileName(const QString &name) { m_programFileName = name; }
  // The texts of the steps, in the user's language.
  struct TTexts {
    QString Preparing = QStringLiteral("Preparing...");
    QString NothingToUnpack = QStringLiteral("Nothing to unpack.");
    QString Done = QStringLiteral("Done.");
  };
  void setTexts(const TTexts &texts) { m_texts = texts; }

  // extension (without the dot, any case) limits the run to entries with that extension;
  // the program file is then written only if its name has it too. writtenFiles, when given,
  // receives the full path of every entry written.
  bool extract(const QString &folder, const QString &extension, bool writeLinks,
               QStringList *writtenFiles = nullptr);

  QStringList &installationLog() { return m_log; }
  // Why the last extract failed: a refused payload or a file that could not be written.
  QString errorText() const { return m_error; }
  // True when the failure is a damaged payload rather than a write problem.
  bool refused() const { return m_refused; }

private:
  bool fail(const QString &text, bool refusedPayload);
  bool writeEntry(QIODevice &own, const Payload::TEntry &entry, const QString &target);
  bool writeProgram(QIODevice &own, const QString &target, const QList<Payload::TPatchLine> &patch);
  void setTimes(const QString &path) const;
  void progress(qint64 done, qint64 total) const;

  QString m_programPath;
  Payload::TLocation m_location;
  QString m_programFileName = QStringLiteral("vantrel");
  TTexts m_texts;
  QDateTime m_time;
  QStringList m_log;
  QString m_error;
  bool m_refused = false;
};

// The extension of a file name (after its last "."), empty when it has none.
QString FileExtension(const QString &name);
