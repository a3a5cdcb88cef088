/*
 * Collects UIDLs and adds up traffic, resetting the client's counters so that no byte counts
 * twice.
 */
#include "RecordingSessionHost.h"

#include "engine/TPop3Client.h"

void RecordingSessionHost::AddTraffic(TPop3Client &client)
{
  BytesReceived += client.BytesReceived();
  BytesSent += client.BytesSent();
  client.ResetCounters();
}

void RecordingSessionHost::UidlReceived(TPOP3Thread &, int msgNum, const QString &uidl)
{
  Uidls.append({msgNum, uidl});
}
