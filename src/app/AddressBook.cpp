#include "app/AddressBook.h"

QString AddressBookPath()
{
  return {};
}

bool AddressBookHasContacts(const QString &path)
{
  Q_UNUSED(path);
  return false;
}
