// Feeds arbitrary bytes to the vCard reader. Whatever it makes of them, every contact it gives
// has an address with an "@" and no blank in it, and every skipped line is named.
#include "app/AddressBook.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  TAddressBookReading reading;
  ReadVCardText(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)),
                QStringLiteral("fuzz.vcf"), reading);
  for (const TAddressBookContact &contact : reading.Contacts)
    if (!contact.Email.contains(QLatin1Char('@')) || contact.Email.contains(QLatin1Char(' ')))
      std::abort();
  for (const QString &line : reading.SkippedLines)
    if (!line.startsWith(QStringLiteral("fuzz.vcf")))
      std::abort();
  return 0;
}
