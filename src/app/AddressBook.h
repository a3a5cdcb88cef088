#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The user's address book: a vCard file (.vcf) or a folder of them, read for the names and
// e-mail addresses of its contacts. The White List is synchronised from it.
struct TAddressBookContact {
  QString Name;
  QString Email;

  bool operator==(const TAddressBookContact &) const = default;
};

// What reading an address book gave: one contact per e-mail address, in the order of the
// files and of the cards in them (a card with three EMAIL lines gives three contacts under
// one name). Lines that could not be used are skipped and described in SkippedLines
// ("file:line: reason"); they never end the reading. Error is set, and nothing else is
// meaningful, when the book itself cannot be read (absent, not a file or folder, unreadable).
struct TAddressBookReading {
  QList<TAddressBookContact> Contacts;
  QStringList SkippedLines;
  QString Error;
};

// The address book in use: the setting "AddressBookFile" when set, else the user's default
// contacts folder when it exists; empty when there is none.
QString AddressBookPath();

// Whether the address book at path holds at least one contact with an e-mail address.
bool AddressBookHasContacts(const QString &path);

// Reads a .vcf file, or every .vcf file under a folder (its subfolders too, in name order).
TAddressBookReading ReadAddressBook(const QString &path);

// Reads the cards of one vCard text (versions 2.1, 3.0 and 4.0) into reading; source names
// the text in SkippedLines.
void ReadVCardText(const QByteArray &text, const QString &source, TAddressBookReading &reading);
