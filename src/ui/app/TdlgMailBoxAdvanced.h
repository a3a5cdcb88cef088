#pragma once

#include <QDialog>

#include <memory>

namespace Ui
{
class dlgMailBoxAdvanced;
}

// Authentication, connection security and port of one account. The caller fills it with
// SetValues, shows it, and on OK reads the values back.
class TdlgMailBoxAdvanced : public QDialog
{
  Q_OBJECT

public:
  explicit TdlgMailBoxAdvanced(QWidget *parent = nullptr);
  ~TdlgMailBoxAdvanced() override;

  void SetValues(int authType, int serverPort, bool useSSL, bool useSTLS);

  int AuthType() const;
  // 110, 995, or the typed number; 110 when that is not a port number.
  int ServerPort() const;
  bool UseSSL() const;
  bool UseSTLS() const;

private:
  enum PortChoice { pcPOP3 = 0, pcSSL = 1, pcOther = 2 };

  void cbPortChange(int index);
  void cbPortSelect(int index);
  void cbSSLClick(bool checked);
  void cbSTLSClick(bool checked);

  std::unique_ptr<Ui::dlgMailBoxAdvanced> ui;
  // Only the first tick of the SSL box after opening moves the port to 995; later clicks
  // mean the user set the port on purpose.
  bool m_sslTickedOnce = false;
};
