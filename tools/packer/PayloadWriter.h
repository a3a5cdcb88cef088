#pragma once

#include "install/Payload.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Builds the self-installing file: the program image, a four-byte block that the patch
// record turns into the "installed" mark of the copy, the marker, one packed entry per file
// and the patch record, then the trailer.
struct TPayloadFile {
  QString Name; // as the installer writes it, "\" between folders
  QByteArray Data;
};

QByteArray BuildSetupFile(const QByteArray &program, const QList<TPayloadFile> &files,
                          const QList<Payload::TPatchLine> &extraPatch = {});

// One entry as it is stored: header and packed data. Public for tests that build damaged
// payloads by hand.
QByteArray PackEntry(const QString &name, const QByteArray &data);
QByteArray EntryHeader(const QString &name, quint32 packedSize, quint32 unpackedSize);
