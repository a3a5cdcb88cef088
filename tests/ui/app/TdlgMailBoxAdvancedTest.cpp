/*
 * Drives the advanced mailbox dialog through its own controls and reads the outcome from its
 * getters. A fixture makes a fresh dialog for each test, which loads values with SetValues before
 * it touches a control. The port list has three choices: 0 for 110, 1 for 995 and 2 for a number
 * typed into the edit. The SSL and STARTTLS boxes exclude each other and can move the port, so the
 * tests look at the port after a tick as well.
 */
#include "ui/app/TdlgMailBoxAdvanced.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace
{

class TdlgMailBoxAdvancedTest : public ::testing::Test
{
protected:
  // Must stay the first member: the initialisers below run in declaration order and search this
  // dialog.
  TdlgMailBoxAdvanced dialog;
  QComboBox *cbAuthType = dialog.findChild<QComboBox *>(QStringLiteral("cbAuthType"));
  QComboBox *cbPort = dialog.findChild<QComboBox *>(QStringLiteral("cbPort"));
  QCheckBox *cbSSL = dialog.findChild<QCheckBox *>(QStringLiteral("cbSSL"));
  QCheckBox *cbSTLS = dialog.findChild<QCheckBox *>(QStringLiteral("cbSTLS"));
  QLineEdit *edtPort = dialog.findChild<QLineEdit *>(QStringLiteral("edtPort"));
  QLabel *lblPort = dialog.findChild<QLabel *>(QStringLiteral("lblPort"));

  // The user picks a port choice from the list.
  void choosePort(int index)
  {
    // Setting the index from code does not make Qt send activated, which it keeps for a choice by
    // the user, so the next line sends it by hand.
    cbPort->setCurrentIndex(index);
    Q_EMIT cbPort->activated(index);
  }
};

TEST_F(TdlgMailBoxAdvancedTest, OpeningShowsTheStoredValuesAndOKKeepsThem)
{
  // A control that was renamed gives a null pointer here and stops the test before it is used.
  ASSERT_TRUE(cbAuthType && cbPort && cbSSL && cbSTLS && edtPort && lblPort);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Advanced Mailbox Options"));
  struct Case {
    int authType, port;
    bool ssl, stls;
    // The expected index in the port list. Port 1995 is neither 110 nor 995, so it shows as choice
    // 2 with the edit open.
    int choice;
    const char *shownPort;
  } const cases[] = {
      {0, 110, false, false, 0, "110"},  {1, 995, true, false, 1, "995"},
      {0, 110, true, false, 0, "110"}, // stored SSL on 110 stays on 110
      {1, 1995, true, false, 2, "1995"}, {0, 2110, false, true, 2, "2110"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.port);
    dialog.SetValues(c.authType, c.port, c.ssl, c.stls);
    EXPECT_EQ(cbAuthType->currentIndex(), c.authType);
    EXPECT_EQ(cbPort->currentIndex(), c.choice);
    EXPECT_EQ(edtPort->text(), QLatin1String(c.shownPort));
    EXPECT_EQ(edtPort->isEnabled(), c.choice == 2);
    EXPECT_EQ(lblPort->isEnabled(), c.choice == 2);
    EXPECT_EQ(cbSSL->isChecked(), c.ssl);
    EXPECT_EQ(cbSTLS->isChecked(), c.stls);
    EXPECT_EQ(dialog.AuthType(), c.authType);
    EXPECT_EQ(dialog.ServerPort(), c.port);
    EXPECT_EQ(dialog.UseSSL(), c.ssl);
    EXPECT_EQ(dialog.UseSTLS(), c.stls);
  }
}

TEST_F(TdlgMailBoxAdvancedTest, PortChoicesFillAndGuardTheEdit)
{
  dialog.SetValues(0, 1995, false, false);
  choosePort(1);
  EXPECT_EQ(edtPort->text(), QStringLiteral("995"));
  EXPECT_FALSE(edtPort->isEnabled());
  choosePort(2);
  EXPECT_TRUE(edtPort->isEnabled());
  EXPECT_TRUE(lblPort->isEnabled());
  // The old number stays but is selected, so the first key typed replaces it.
  EXPECT_EQ(edtPort->selectedText(), QStringLiteral("995"));
  choosePort(0);
  EXPECT_EQ(edtPort->text(), QStringLiteral("110"));
  EXPECT_FALSE(lblPort->isEnabled());
}

TEST_F(TdlgMailBoxAdvancedTest, AnythingButAPortNumberMeans110)
{
  // Port 2000 selects choice 2, so ServerPort has to read the edit.
  dialog.SetValues(0, 2000, false, false);
  // 65536 is one above the highest port, and 99999999999 does not fit a 32-bit int; both fall back
  // to 110 like plain words do.
  const char *typed[] = {"", "abc", "12x", "0", "-5", "65536", "99999999999"};
  for (const char *text : typed) {
    edtPort->setText(QLatin1String(text));
    EXPECT_EQ(dialog.ServerPort(), 110) << text;
  }
  edtPort->setText(QStringLiteral("65535"));
  EXPECT_EQ(dialog.ServerPort(), 65535);
}

TEST_F(TdlgMailBoxAdvancedTest, OnlyTheFirstSSLTickMovesThePortTo995)
{
  dialog.SetValues(0, 2000, false, false);
  QTest::mouseClick(cbSSL, Qt::LeftButton);
  EXPECT_TRUE(dialog.UseSSL());
  EXPECT_EQ(dialog.ServerPort(), 995);

  // The first tick has already moved the port. Two more clicks untick and tick SSL again, and the
  // typed 3995 must survive both.
  choosePort(2);
  edtPort->setText(QStringLiteral("3995"));
  QTest::mouseClick(cbSSL, Qt::LeftButton);
  QTest::mouseClick(cbSSL, Qt::LeftButton);
  EXPECT_TRUE(dialog.UseSSL());
  EXPECT_EQ(dialog.ServerPort(), 3995);

  // Opening again starts afresh.
  dialog.SetValues(0, 110, false, false);
  QTest::mouseClick(cbSSL, Qt::LeftButton);
  EXPECT_EQ(dialog.ServerPort(), 995);
}

TEST_F(TdlgMailBoxAdvancedTest, STARTTLSAndSSLExcludeEachOther)
{
  dialog.SetValues(0, 995, true, false);
  QTest::mouseClick(cbSTLS, Qt::LeftButton);
  EXPECT_TRUE(dialog.UseSTLS());
  EXPECT_FALSE(dialog.UseSSL());
  EXPECT_EQ(dialog.ServerPort(), 110); // STARTTLS begins in the clear
  QTest::mouseClick(cbSSL, Qt::LeftButton);
  EXPECT_TRUE(dialog.UseSSL());
  EXPECT_FALSE(dialog.UseSTLS());
}

} // namespace
