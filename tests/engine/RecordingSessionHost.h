#pragma once

#include "engine/TSessionHost.h"

#include <QList>
#include <QString>

// A session owner for tests: counts what the session reports and answers the seen-message
// question with a fixed choice.
class RecordingSessionHost : public TSessionHost
{
public:
  void QueuePostProcessing(TPOP3Thread &) override { ++PostProcessed; }
  void AddTraffic(TPop3Client &client) override;
  void ConnectionClosed(TPOP3Thread &) override { ++Closed; }
  bool IsListed(const TPOP3Thread &) const override { return Listed; }
  void ResetTrayHint() override { ++TrayHintResets; }
  void UidlReceived(TPOP3Thread &, int msgNum, const QString &uidl) override;
  TReadChoice ChooseMessagesToRead(TPOP3Thread &) override { return ReadChoice; }
  void SaveSeenList(TPOP3Thread &) override { ++SeenListSaves; }

  int PostProcessed = 0;
  int Closed = 0;
  int TrayHintResets = 0;
  int SeenListSaves = 0;
  qint64 BytesReceived = 0;
  qint64 BytesSent = 0;
  bool Listed = true;
  TReadChoice ReadChoice = TReadChoice::All;
  QList<QPair<int, QString>> Uidls;
};
