/*
 * Holds the program's message texts as a table addressed by row number, with built-in English rows
 * to start from. DefaultMessageText joins the built-in rows into one text, and fillFromDefaults
 * splits that text into the table's rows. MessageString is the usual way in: it takes the shared
 * table from MessageStrings, fills it if it is empty and returns one row. MessageStringLines adds
 * line breaks to that. A text's position in kDefaultRows is its number, so inserting or removing
 * one in the middle would change the message behind every later number.
 */
#include "intl/MessageStrings.h"

namespace
{

// Rows are joined and split with this same separator, so a built-in row must not contain CR LF
// itself: it would come back as two rows and shift every later number by one.
const QString kRowSeparator = QStringLiteral("\r\n");

// Rows not listed with a text are kept so that every later row keeps its number; nothing
// shows them, but they must not be empty: an empty line does not count as a row in a
// language file.
const char *const kDefaultRows[TMessageStrings::kDefaultRowCount] = {
    /* 0 */ "You do not have mailboxes specified. Please add a mailbox using the Options dialog.",
    /* 1 */ "User decision",
    /* 2 */ "Do you want to mark for deletion the message(s) with the \"Good\" sign?",
    /* 3 */ "Confirmation",
    /* 4 */ "Do you want to erase the marked messages?",
    /* 5 */ "Check:",
    /* 6 */ "Cannot decode message text",
    /* 7 */
    "NO MESSAGE TEXT||To show the message text here please go to the Options dialog, specify "
    "the \"Number of lines showed in the message preview\" parameter and click the OK button. "
    "Program will download message lines during the next mail check.|To show text for a "
    "certain message please right-click it and select the \"Load next %1 lines of this "
    "message\" popup menu item.",
    /* 8 */ "Load next %1 lines of this message",
    /* 9 */ "Sorry, you cannot preview messages after deletion. This feature will be added soon.",
    /* 10 */
    "The program did not find e-mail addresses in your address book. Perhaps, your email "
    "software does not use it. Do you want to switch off the synchronization with the address "
    "book?",
    /* 11 */ "Cannot find Address Book",
    /* 12 */
    "Please note that you already have %1 viewed messages in the %2 mailbox. Right-click this "
    "line to load them.",
    /* 13 */
    "Do you want to switch off the \"Do not show messages already shown in the previous check "
    "session\" option?|(You can switch it on later using the Options dialog.)",
    /* 14 */ "(not used)",
    /* 15 */ "messages in %1 box(es).",
    /* 16 */ "You have new mail",
    /* 17 */ "*** Message text without HTML tags: ***",
    /* 18 */ "*** Message downloaded completely ***",
    /* 19 */ "*** Loaded %1 top lines of the message. ***",
    /* 20 */ "*** End of message text ***",
    /* 21 */ "(not used)",
    /* 22 */ "Connections:",
    /* 23 */ "Bytes:",
    /* 24 */ "(not used)",
    /* 25 */ "Do you want to delete the selected items?",
    /* 26 */ "Create new rule",
    /* 27 */ "Rule #",
    /* 28 */ "Do you want to delete the selected mailbox?",
    /* 29 */ "This mailbox cannot be deleted now - it is used by current mail check.",
    /* 30 */ "Do you want to delete the selected line?",
    /* 31 */ "Do you want to update the White list from your address book now?",
    /* 32 */ "Connecting...",
    /* 33 */ "Logging in...",
    /* 34 */ "Getting messages list...",
    /* 35 */ "Reading message %1 of %2...",
    /* 36 */ "Deleting message #%1...",
    /* 37 */ "Disconnecting...",
    /* 38 */ "Ready",
    /* 39 */ "Error:",
    /* 40 */ "Cancelled",
    /* 41 */ "Getting information...",
    /* 42 */ "Connection error.",
    /* 43 */ "Please select action for this rule. Also, the rule name cannot be empty.",
    /* 44 */ "Warning",
    /* 45 */ "Please select action for this rule.",
    /* 46 */ "Please enter the rule name.",
    /* 47 */ "Where the From line contains people",
    /* 48 */ "Where the To line contains people",
    /* 49 */ "Where the Subject line contains specific words",
    /* 50 */ "Where the message size is more than size",
    /* 51 */ "Where the message size is less than size",
    /* 52 */ "%1Where the From line %2\\par",
    /* 53 */ "%1Where the To line %2\\par",
    /* 54 */ "%1Where the Subject line %2\\par",
    /* 55 */ "%1Where the message size is %2\\par",
    /* 56 */ "contains %1",
    /* 57 */ "does not contain %1",
    /* 58 */ "more than %1",
    /* 59 */ "less than %1",
    /* 60 */ "people",
    /* 61 */ "specific words",
    /* 62 */ "size",
    /* 63 */ "and",
    /* 64 */ "or",
    /* 65 */ "Highlight message as Good",
    /* 66 */ "Highlight message as Bad",
    /* 67 */ "Highlight message as Bad and mark it for deletion",
    /* 68 */ "Good",
    /* 69 */ "?",
    /* 70 */ "Bad",
    /* 71 */ "people from the White List",
    /* 72 */ "people from the Black List",
    /* 73 */ "KB",
    /* 74 */ "Do you want to remove the selected rule?",
    /* 75 */ "Please enter a numeric value",
    /* 76 */ "Finish",
    /* 77 */ "Next >>",
    /* 78 */ "Do you want to synchronize the White list with your address book now?",
    /* 79 */
    "Do you want to cancel the Wizard?||Please note that you will need to enter the email "
    "account information. You can make this later using the Options dialog, Mailboxes page.",
    /* 80 */ "The White List rule",
    /* 81 */ "The Black List rule",
    /* 82 */ "Check your mailboxes and erase spam without loading it to your computer",
    /* 83 */ "(not used)",
    /* 84 */ "(not used)",
    /* 85 */ "(not used)",
    /* 86 */ "(not used)",
    /* 87 */ "(not used)",
    /* 88 */ "(not used)",
    /* 89 */ "(not used)",
    /* 90 */ "(not used)",
    /* 91 */ "(not used)",
    /* 92 */ "(not used)",
    /* 93 */ "(not used)",
    /* 94 */ "(not used)",
    /* 95 */ "(not used)",
    /* 96 */ "(not used)",
    /* 97 */ "(not used)",
    /* 98 */ "To load:",
    /* 99 */ "Do you want to clear the deletion history?",
    /* 100 */ "(not used)",
    /* 101 */ "White List",
    /* 102 */ "Black List",
    /* 103 */
    "Cannot find a rule checking the From field for people contained in the %1. Do you want to "
    "create it now?",
    /* 104 */ "Do you want to remove program settings completely?",
    /* 105 */ "&Add or Remove Buttons",
    /* 106 */ "&Reset Toolbar",
    /* 107 */ "More Buttons",
    /* 108 */ "Are you sure you want to reset the changes made to the '%s' toolbar?",
    /* 109 */ "Are you sure you want to delete the '%s' toolbar?",
    /* 110 */ "A toolbar named '%s' already exists. Type another name.",
    /* 111 */ "&Reset",
    /* 112 */ "&Delete",
    /* 113 */ "Defa&ult style",
    /* 114 */ "&Text Only (Always)",
    /* 115 */ "Text &Only (in Menus)",
    /* 116 */ "Image &and Text",
    /* 117 */ "Begin a &Group",
    /* 118 */ "Custom ",
    /* 119 */ "Add Toolbar",
    /* 120 */ "Rename Toolbar",
    /* 121 */ "&Toolbar name:",
    /* 122 */ "&Customize...",
    /* 123 */ "OK",
    /* 124 */ "Cancel",
    /* 125 */ "(...and %s more)",
    /* 126 */ "Optimization done. Removed %1 recurring lines (left %3 of %2 lines.)",
    /* 127 */ "Records: %1",
    /* 128 */ "Records(filtered): %1",
    /* 129 */ "Type to Filter",
    /* 130 */
    "You marked for deletion one or more messages. The mark(s) will be cleared during the mail "
    "check operation. ||Do you want to continue?",
    /* 131 */
    "This will delete the record of the commands you've used in this application and restore "
    "the default set of visible commands to the menus and toolbars. It will not undo any "
    "explicit customizations.   Are you sure you want to proceed?",
    /* 132 */
    "To add command buttons, drag and drop commands onto a toolbar. To remove command buttons, "
    "drag them off a Toolbar. Right-click on a button for more options.",
    /* 133 */ "Directory to install:",
    /* 134 */ "Select Destination Directory",
};

} // namespace

// The lambda runs on the first call only. Later calls return the stored string, which shares its
// characters with the caller's copy until one of them is changed.
QString DefaultMessageText()
{
  static const QString text = [] {
    QStringList rows;
    rows.reserve(TMessageStrings::kDefaultRowCount);
    // The array's size is fixed by kDefaultRowCount. With fewer texts than that, the remaining
    // pointers would be null and fromUtf8 would turn them into empty rows; with more, the code
    // would not compile. The constant and the list therefore have to change together.
    for (const char *row : kDefaultRows)
      rows.append(QString::fromUtf8(row));
    // Separators stand between rows only, three rows being joined by two of them, so splitting the
    // text again gives no extra empty row at the end.
    return rows.join(kRowSeparator);
  }();
  return text;
}

// Replaces whatever the table held. split keeps empty parts by default, so each text lands at the
// index it has in kDefaultRows.
void TMessageStrings::fillFromDefaults()
{
  m_rows = DefaultMessageText().split(kRowSeparator);
}

QString TMessageStrings::row(int index) const
{
  // The limit is the table's present size, not the number of built-in rows: with 10 rows, 9 is the
  // last valid index. Any other index gives an empty string, which a caller cannot tell from a row
  // that is itself empty.
  if (index < 0 || index >= m_rows.size())
    return QString();
  return m_rows.at(index);
}

// The counterpart of the split in fillFromDefaults, with no separator after the last row. A row
// that itself contains CR LF would count as two if this text were split again.
QString TMessageStrings::text() const
{
  return m_rows.join(kRowSeparator);
}

// Replaces a row or adds one directly after the last, so the table can grow in order but never has
// a gap. With three rows, 0 to 2 replace, 3 appends, and -1 or 4 returns false and leaves the
// table as it was.
bool TMessageStrings::put(int index, const QString &text)
{
  if (index < 0 || index > m_rows.size())
    return false;
  if (index == m_rows.size())
    m_rows.append(text);
  else
    m_rows[index] = text;
  return true;
}

// One table for the whole program, created on the first call. It is handed out by reference, so a
// row changed through it shows in later MessageString calls, while a string fetched earlier keeps
// its old text.
TMessageStrings &MessageStrings()
{
  static TMessageStrings table;
  return table;
}

QString MessageString(int row)
{
  TMessageStrings &table = MessageStrings();
  // The defaults go in only while the table is empty, so a lookup works before anything else has
  // filled it. A partly filled table is not completed: if only row 0 was put, asking for row 5
  // gives an empty string and not the English text.
  if (table.isEmpty())
    table.fillFromDefaults();
  // Placeholders such as %1 or %s are still in the text; filling them is left to the caller.
  return table.row(row);
}

// The replacement works on the string that MessageString returned, so the table keeps its "|"
// signs and MessageString still shows them.
QString MessageStringLines(int row)
{
  QString text = MessageString(row);
  // Two signs in a row leave a blank line: in row 7, "NO MESSAGE TEXT||To show" puts one between
  // the title and the explanation. A value filled in for %1 after this call keeps any "|" of its
  // own.
  text.replace(QLatin1Char('|'), QLatin1Char('\n'));
  return text;
}
