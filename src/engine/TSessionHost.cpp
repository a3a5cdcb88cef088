/*
 * Even the neutral default must zero the counters after each report.
 */
#include "engine/TSessionHost.h"

#include "engine/TPop3Client.h"

void TSessionHost::AddTraffic(TPop3Client &client)
{
  client.ResetCounters();
}
