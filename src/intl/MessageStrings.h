#pragma once

#include <QString>
#include <QStringList>

// Rows of the table by name; the numbers are the rows' places in a language file and never
// change. Rows that nothing shows any more have no name.
enum TMessageRow : int {
  msgNoMailboxes = 0,
  msgUserDecision = 1,
  msgMarkGoodQuestion = 2,
  msgConfirmation = 3,
  msgEraseMarkedQuestion = 4,
  msgCheckCaption = 5,
  msgCannotDecode = 6,
  msgNoMessageText = 7,
  msgLoadNextLines = 8,
  msgNoPreviewAfterDeletion = 9,
  msgNoAddressBookQuestion = 10,
  msgAddressBookNotFound = 11,
  msgViewedMessagesLine = 12,
  msgSwitchOffShownQuestion = 13,
  msgNewMailCount = 15,
  msgNewMail = 16,
  msgTextWithoutHtml = 17,
  msgDownloadedCompletely = 18,
  msgLoadedTopLines = 19,
  msgEndOfText = 20,
  msgConnections = 22,
  msgBytes = 23,
  msgDeleteSelectedItemsQuestion = 25,
  msgCreateNewRule = 26,
  msgRuleNumber = 27,
  msgDeleteMailboxQuestion = 28,
  msgMailboxInUse = 29,
  msgDeleteSelectedLineQuestion = 30,
  msgUpdateWhiteListQuestion = 31,
  msgConnecting = 32,
  msgLoggingIn = 33,
  msgGettingList = 34,
  msgReadingMessage = 35,
  msgDeletingMessage = 36,
  msgDisconnecting = 37,
  msgReady = 38,
  msgError = 39,
  msgCancelled = 40,
  msgGettingInformation = 41,
  msgConnectionError = 42,
  msgRuleNeedsActionAndName = 43,
  msgWarning = 44,
  msgRuleNeedsAction = 45,
  msgRuleNeedsName = 46,
  msgFromContainsPeople = 47,
  msgToContainsPeople = 48,
  msgSubjectContainsWords = 49,
  msgSizeMoreThan = 50,
  msgSizeLessThan = 51,
  msgDescribeFrom = 52,
  msgDescribeTo = 53,
  msgDescribeSubject = 54,
  msgDescribeSize = 55,
  msgContains = 56,
  msgDoesNotContain = 57,
  msgMoreThan = 58,
  msgLessThan = 59,
  msgPeople = 60,
  msgSpecificWords = 61,
  msgSize = 62,
  msgAnd = 63,
  msgOr = 64,
  msgHighlightGood = 65,
  msgHighlightBad = 66,
  msgHighlightBadAndMark = 67,
  msgKindGood = 68,
  msgKindUndecided = 69,
  msgKindBad = 70,
  msgPeopleFromWhiteList = 71,
  msgPeopleFromBlackList = 72,
  msgKilobytes = 73,
  msgRemoveRuleQuestion = 74,
  msgEnterNumber = 75,
  msgFinish = 76,
  msgNext = 77,
  msgSyncWhiteListQuestion = 78,
  msgCancelWizardQuestion = 79,
  msgWhiteListRule = 80,
  msgBlackListRule = 81,
  msgProgramHint = 82,
  msgToLoad = 98,
  msgClearHistoryQuestion = 99,
  msgWhiteList = 101,
  msgBlackList = 102,
  msgCreateListRuleQuestion = 103,
  msgRemoveSettingsQuestion = 104,
  msgAddOrRemoveButtons = 105,
  msgResetToolbar = 106,
  msgMoreButtons = 107,
  msgResetToolbarQuestion = 108,
  msgDeleteToolbarQuestion = 109,
  msgToolbarExists = 110,
  msgReset = 111,
  msgDelete = 112,
  msgDefaultStyle = 113,
  msgTextOnlyAlways = 114,
  msgTextOnlyInMenus = 115,
  msgImageAndText = 116,
  msgBeginGroup = 117,
  msgCustom = 118,
  msgAddToolbar = 119,
  msgRenameToolbar = 120,
  msgToolbarName = 121,
  msgCustomize = 122,
  msgOK = 123,
  msgCancel = 124,
  msgMoreItems = 125,
  msgOptimizationDone = 126,
  msgRecords = 127,
  msgRecordsFiltered = 128,
  msgTypeToFilter = 129,
  msgMarksClearedQuestion = 130,
  msgResetCommandsQuestion = 131,
  msgToolbarHint = 132,
  msgInstallDirectory = 133,
  msgSelectDestination = 134,
  msgSecuringConnection = 135, // not in the built-in table yet: the session shows its own text
};

// The numbered texts that code puts together at run time (message boxes, session status,
// rule descriptions, preview markers, status-bar labels, installer texts, toolbar wording).
// Row numbers are fixed: language files replace rows by position.
//
// Inside a row, "|" stands for a line break and "%1" to "%3" are filled by plain replacement,
// so a translation may put them in any order.
class TMessageStrings
{
public:
  // Number of rows the built-in table holds (0 to 134).
  static constexpr int kDefaultRowCount = 135;

  // Replaces every row by the built-in English rows.
  void fillFromDefaults();
  bool isEmpty() const { return m_rows.isEmpty(); }
  int count() const { return int(m_rows.size()); }
  // The text of a row; empty for a row that does not exist.
  QString row(int index) const;
  // All rows joined by CR LF.
  QString text() const;
  // Replaces row index, or appends a row when index equals count(). Returns false (and
  // changes nothing) for any other index.
  bool put(int index, const QString &text);
  void clear() { m_rows.clear(); }

private:
  QStringList m_rows;
};

// The built-in rows joined by CR LF, no line break after the last row.
QString DefaultMessageText();

// The process-wide table. It starts empty; MessageString() fills it on first use.
TMessageStrings &MessageStrings();

// The row's text from the process-wide table, filled from the defaults when still empty;
// empty for a row that does not exist.
QString MessageString(int row);

// A row with "|" turned into line breaks, ready to show in a message box or a text pane.
QString MessageStringLines(int row);
