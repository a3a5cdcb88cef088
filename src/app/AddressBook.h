#pragma once

#include <QList>
#include <QString>

// The user's address book: a vCard file (.vcf) or a folder of them, read for the names and
// e-mail addresses of its contacts. The White List is synchronised from it.
struct TAddressBookContact {
  QString Name;
  QString Email;
};

// The address book in use: the setting "AddressBookFile" when set, else the user's default
// contacts folder when it exists; empty when there is none.
QString AddressBookPath();

// Whether the address book at path holds at least one contact with an e-mail address.
bool AddressBookHasContacts(const QString &path);
