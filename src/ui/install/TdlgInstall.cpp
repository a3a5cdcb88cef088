#include "ui/install/TdlgInstall.h"

#include "ui_TdlgInstall.h"

#include "app/ProgramFolders.h"
#include "app/StartupShortcut.h"
#include "install/TPayloadExtractor.h"
#include "intl/LanguageList.h"
#include "intl/MessageStrings.h"
#include "platform/Registry.h"
#include "ui/intl/Language.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QLocale>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>

namespace
{
constexpr int kPageTimerMs = 10;
// Row of the message string table describing the program (page subtitle, shortcut comment).
constexpr int kDescriptionRow = 82;
constexpr int kBrowsePromptRow = 133;
constexpr int kBrowseTitleRow = 134;

bool FolderWritable(const QString &folder)
{
  // The first folder that exists on the way up decides: the rest is created below it.
  QString path = QDir::cleanPath(QDir(folder).absolutePath());
  while (!QFileInfo::exists(path) && path.size() > 1)
    path = QFileInfo(path).path();
  return QFileInfo(path).isWritable();
}
} // namespace

TdlgInstall::TdlgInstall(const QString &programPath, const Payload::TLocation &location,
                         const TInstallSwitches &switches, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::dlgInstall>()), m_programPath(programPath),
      m_location(location), m_switches(switches)
{
  ui->setupUi(this);
  if (!switches.Relay.isEmpty())
    m_reporter = std::make_unique<TRelayReporter>(switches.Relay);
  ui->Notebook->setCurrentIndex(pgDefault);
  ui->pnlTop->hide();
  // No quick launch bar on this desktop; its box stays hidden.
  ui->cbQuickLaunch->hide();
  ui->cbQuickLaunch->setChecked(false);
  ui->cbRun->setVisible(!switches.HideRunBox);
  ui->lblVersion->setText(
      QStringLiteral("%1.%2.0").arg(VANTREL_VERSION_MAJOR).arg(VANTREL_VERSION_MINOR));
  ui->Label20->setText(MessageString(kDescriptionRow));
  for (QLabel *label : findChildren<QLabel *>())
    m_templates.insert(label, label->text());
  for (QAbstractButton *button : findChildren<QAbstractButton *>())
    m_templates.insert(button, button->text());

  ui->btnNext->setDefault(true);
  // The hidden page only keeps texts: taken out of the notebook, it cannot make the window
  // as tall as its labels.
  ui->Notebook->removeWidget(ui->Hidden);
  ui->Hidden->hide();
  // Every page in the same frame: the window must not jump as the top panel comes and goes.
  setFixedSize(QSize(560, 420).expandedTo(minimumSizeHint()));
  m_pageTimer.setInterval(kPageTimerMs);
  connect(&m_pageTimer, &QTimer::timeout, this, &TdlgInstall::btnNextClick);
  connect(ui->btnNext, &QPushButton::clicked, this, &TdlgInstall::btnNextClick);
  connect(ui->btnBack, &QPushButton::clicked, this, &TdlgInstall::btnBackClick);
  connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::close);
  connect(ui->btnBrowse, &QPushButton::clicked, this, &TdlgInstall::btnBrowseClick);
  connect(ui->btnPrint, &QPushButton::clicked, this, &TdlgInstall::btnPrintClick);
  connect(ui->rbAccept, &QRadioButton::toggled, this, &TdlgInstall::rbAcceptClick);
  connect(ui->cbLanguages, &QComboBox::currentIndexChanged, this, &TdlgInstall::cbLanguagesChange);
  UpdateButtons();
}

TdlgInstall::~TdlgInstall() = default;

QString TdlgInstall::InstallFolder() const
{
  return m_folder;
}

TdlgInstall::TPage TdlgInstall::CurrentPage() const
{
  return static_cast<TPage>(ui->Notebook->currentIndex());
}

QString TdlgInstall::Text(const char *labelName) const
{
  const auto *label = findChild<QLabel *>(QString::fromLatin1(labelName));
  return label ? label->text() : QString();
}

void TdlgInstall::showEvent(QShowEvent *event)
{
  QDialog::showEvent(event);
  if (m_shown)
    return;
  m_shown = true;
  QMetaObject::invokeMethod(this, &TdlgInstall::FirstShow, Qt::QueuedConnection);
}

void TdlgInstall::FirstShow()
{
  // The language files come first, so that every page speaks the chosen language.
  QStringList languageFiles;
  TPayloadExtractor extractor(m_programPath, m_location);
  extractor.extract(m_languageFolder.path(), QStringLiteral("INT"), false, &languageFiles);
  // Each language by its own name; the item remembers its file.
  {
    const QSignalBlocker blocker(ui->cbLanguages);
    if (!languageFiles.isEmpty())
      for (const QString &entry : ListInstallerLanguages(m_languageFolder.path()))
        ui->cbLanguages->addItem(entry.section(QLatin1Char('='), 0, 0),
                                 entry.section(QLatin1Char('='), 1).toLower());
  }
  const QString stored = Registry().readString(QStringLiteral("CurrentLanguage"));
  const QString fromLocale = QStringLiteral("vt_") +
                             QLocale::system().name().section(QLatin1Char('_'), 0, 0) +
                             QStringLiteral(".int");
  for (const QString &wanted : {stored, fromLocale, QStringLiteral("vt_en.int")}) {
    const int at = ui->cbLanguages->findData(wanted.toLower());
    if (!wanted.isEmpty() && at >= 0) {
      ui->cbLanguages->setCurrentIndex(at);
      break;
    }
  }
  // The licence travels in the payload too; without it the licence page is left out.
  QStringList textFiles;
  extractor.extract(m_languageFolder.path(), QStringLiteral("TXT"), false, &textFiles);
  for (const QString &path : textFiles) {
    QFile file(path);
    if (QFileInfo(path).fileName() == Installation::kLicenseFileName &&
        file.open(QIODevice::ReadOnly))
      m_licenseText = QString::fromUtf8(file.readAll());
  }
  ui->reLicense->setPlainText(m_licenseText);
  ui->Label21->setBuddy(ui->cbLanguages);
  ui->Label21->setVisible(ui->cbLanguages->count() > 0);
  ui->cbLanguages->setVisible(ui->cbLanguages->count() > 0);
  cbLanguagesChange(ui->cbLanguages->currentIndex());

  ui->cbAutostart->setChecked(StartupShortcutExists());
  if (!m_switches.InstallFolder.isEmpty())
    m_folder = m_switches.InstallFolder;
  else if (const QString previous = Registry().readString(QStringLiteral("ProgramPath"));
           !previous.isEmpty())
    m_folder = previous;
  else
    m_folder = Installation::DefaultFolder();
  ui->lblDir->setText(m_folder);
  FillTitleTexts();
  if (m_switches.Silent)
    m_pageTimer.start();
  else
    activateWindow();
}

void TdlgInstall::cbLanguagesChange(int index)
{
  if (index >= 0) {
    const QString file = ui->cbLanguages->itemData(index).toString();
    Registry().writeString(QStringLiteral("CurrentLanguage"), file);
    if (LoadLanguageFile(QDir(m_languageFolder.path()).filePath(file))) {
      ApplyLanguage(this);
      // The translated texts with "%s" become the new patterns; texts the language file
      // leaves alone keep theirs.
      for (auto it = m_templates.begin(); it != m_templates.end(); ++it) {
        QString now;
        if (auto *button = qobject_cast<QAbstractButton *>(it.key()))
          now = button->text();
        else if (auto *label = qobject_cast<QLabel *>(it.key()))
          now = label->text();
        if (now.contains(QLatin1String("%s")) || !it.value().contains(QLatin1String("%s")))
          it.value() = now;
      }
      ui->Label20->setText(MessageString(kDescriptionRow));
    }
  }
  FillTitleTexts();
  UpdateButtons();
}

// Every text that holds "%s" gets the display title; in check boxes its "&" are doubled
// first, as they would mark a shortcut key there.
void TdlgInstall::FillTitleTexts()
{
  // The title ends in a blank where a version comment would follow; none does here.
  const QString title = ProgramTitleText().trimmed();
  for (auto it = m_templates.cbegin(); it != m_templates.cend(); ++it) {
    // The cancel question's "%s" are line breaks, filled when it is asked.
    if (!it.value().contains(QLatin1String("%s")) || it.key() == ui->ilInstCancel)
      continue;
    QString text = it.value();
    if (auto *button = qobject_cast<QAbstractButton *>(it.key())) {
      text.replace(QLatin1String("%s"),
                   QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
      button->setText(text);
    } else if (auto *label = qobject_cast<QLabel *>(it.key())) {
      text.replace(QLatin1String("%s"), title);
      label->setText(text);
    }
  }
  const char *const titles[] = {"ilWelcome",      "ilLicenseAgreement", "ilDestination",
                                "ilStartInstall", "ilInstalling",       "ilBrowsers",
                                "ilInstComplete"};
  const int page = ui->Notebook->currentIndex();
  if (page < pgHidden)
    setWindowTitle(Text(titles[page]));
  QCoreApplication::setApplicationName(Text("ilSetupCapt"));
}

void TdlgInstall::UpdateButtons()
{
  const TPage page = CurrentPage();
  ui->btnBack->setVisible(page >= pgLicense);
  ui->btnBack->setEnabled(page < pgCopy && !(m_switches.Silent && page == pgCopy));
  ui->btnCancel->setVisible(page < pgFinish && !(m_switches.Silent && page == pgCopy));
  ui->btnNext->setEnabled(page != pgCopy && (page != pgLicense || ui->rbAccept->isChecked()));
  ui->btnNext->setText(page == pgFinish ? Text("ilFinish") : Text("ilNext") + QStringLiteral(" >"));
  ui->pnlTop->setVisible(page != pgDefault);
  ui->lblVersion->setVisible(page == pgDefault);
}

void TdlgInstall::GoToPage(TPage page)
{
  ui->Notebook->setCurrentIndex(page);
  FillTitleTexts();
  UpdateButtons();
  // Enter goes on, as the default button says, rather than pressing whichever button of the
  // page took the focus (Browse, Print).
  ui->btnNext->setFocus();
  switch (page) {
  case pgLicense:
    if (m_switches.Silent) {
      ui->rbAccept->setChecked(true);
    } else {
      ui->rbDontAccept->setChecked(true);
      ui->rbDontAccept->setFocus();
    }
    UpdateButtons();
    break;
  case pgCopy:
    ArriveOnCopyPage();
    break;
  case pgFinish:
    m_finished = true;
    if (m_switches.Silent)
      close();
    break;
  default:
    break;
  }
}

void TdlgInstall::btnNextClick()
{
  if (!ui->btnNext->isEnabled() && !m_pageTimer.isActive())
    return;
  switch (CurrentPage()) {
  case pgDefault:
    GoToPage(m_licenseText.isEmpty() ? pgFolder : pgLicense);
    return;
  case pgLicense:
    if (ui->rbAccept->isChecked())
      GoToPage(pgFolder);
    return;
  case pgFolder:
    GoToPage(pgReady);
    return;
  case pgReady:
    GoToPage(pgCopy);
    return;
  case pgCopy:
  case pgBrowsers:
    GoToPage(pgFinish);
    return;
  case pgFinish:
    m_pageTimer.stop();
    if (ui->cbRun->isVisible() && ui->cbRun->isChecked())
      QProcess::startDetached(QDir(m_folder).filePath(Installation::kProgramFileName), {},
                              m_folder);
    close();
    return;
  case pgHidden:
    return;
  }
}

void TdlgInstall::btnBackClick()
{
  const TPage page = CurrentPage();
  if (page == pgFolder && m_licenseText.isEmpty())
    GoToPage(pgDefault);
  else if (page > pgDefault && page < pgCopy)
    GoToPage(static_cast<TPage>(page - 1));
}

void TdlgInstall::btnBrowseClick()
{
  const QString chosen =
      QFileDialog::getExistingDirectory(this, MessageString(kBrowseTitleRow), m_folder);
  Q_UNUSED(kBrowsePromptRow);
  if (chosen.isEmpty())
    return;
  m_folder = Installation::FolderFromBrowse(chosen);
  ui->lblDir->setText(m_folder);
}

void TdlgInstall::rbAcceptClick()
{
  UpdateButtons();
}

void TdlgInstall::ArriveOnCopyPage()
{
  const bool timerWasRunning = m_pageTimer.isActive();
  m_pageTimer.stop();
  ui->lblFile->clear();
  ui->pbFile->setValue(0);
  if (!FolderWritable(m_folder)) {
    // pkexec asks for a password: a silent run has nobody to answer it, and a copy that
    // already runs with the rights must not ask again.
    if (!m_switches.Silent && m_switches.Relay.isEmpty()) {
      StartElevatedCopy();
      return;
    }
    m_failed = true;
    m_exitCode = kInstallNoRights;
    m_errorLog.append(kNoRightsText);
    if (!m_switches.Silent)
      QMessageBox::critical(
          this, Text("ilSetupCapt"),
          Text("ilNoEnoughRights").replace(QLatin1String("\\n"), QStringLiteral("\n")));
    close();
    return;
  }
  TPayloadExtractor extractor(m_programPath, m_location);
  extractor.setTexts({Text("ilPreparing"), Text("ilNothingToUnpack"), Text("ilDone")});
  extractor.showText = [this](const QString &text) {
    ui->lblFile->setText(text);
    if (m_reporter)
      m_reporter->fileText(text);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  extractor.showProgress = [this](qint64 done, qint64 total) {
    ui->pbFile->setMaximum(1000);
    ui->pbFile->setValue(total > 0 ? static_cast<int>(done * 1000 / total) : 0);
    if (m_reporter)
      m_reporter->progress(done, total);
  };
  Installation::TShortcutChoice choice = ShortcutChoice();
  choice.UserShortcuts = m_switches.Relay.isEmpty();
  if (!RunCopyStep(extractor, m_folder, choice, ProgramTitleText(), MessageString(kDescriptionRow),
                   m_errorLog)) {
    m_failed = true;
    m_exitCode = kInstallUnpackFailed;
    if (!m_switches.Silent)
      QMessageBox::critical(this, Text("ilSetupCapt"),
                            Text("ilInstProblem") + QStringLiteral("\n\n") + extractor.errorText());
    close();
    return;
  }
  ui->btnNext->setEnabled(true);
  if (timerWasRunning || m_switches.Silent)
    m_pageTimer.start();
  else
    QTimer::singleShot(kPageTimerMs, this, &TdlgInstall::btnNextClick);
}

Installation::TShortcutChoice TdlgInstall::ShortcutChoice() const
{
  Installation::TShortcutChoice choice;
  choice.Desktop = ui->cbDesktop->isChecked();
  choice.Autostart = ui->cbAutostart->isChecked();
  return choice;
}

// The folder needs administrator rights: pkexec starts this program again with them, and
// this window shows what that copy reports until it ends.
void TdlgInstall::StartElevatedCopy()
{
  m_elevating = true;
  ui->btnCancel->hide();
  ui->lblFile->setText(Text("ilPreparing"));
  m_elevated = std::make_unique<TElevatedInstall>();
  connect(m_elevated.get(), &TElevatedInstall::fileText, ui->lblFile, &QLabel::setText);
  connect(m_elevated.get(), &TElevatedInstall::progress, this, [this](int perMille) {
    ui->pbFile->setMaximum(1000);
    ui->pbFile->setValue(perMille);
  });
  connect(m_elevated.get(), &TElevatedInstall::finished, this, &TdlgInstall::ElevatedCopyFinished);
  m_elevated->start(m_programPath, QCoreApplication::arguments(), m_folder);
}

void TdlgInstall::ElevatedCopyFinished(int exitCode, const QStringList &errorLog,
                                       const QString &problem)
{
  m_elevating = false;
  m_errorLog += errorLog;
  m_exitCode = exitCode;
  if (exitCode == kInstallOk) {
    // The elevated copy left the user's own entries to the user.
    Installation::CreateUserShortcuts(m_folder, MessageString(kDescriptionRow), ShortcutChoice(),
                                      nullptr);
    ui->btnNext->setEnabled(true);
    QTimer::singleShot(kPageTimerMs, this, &TdlgInstall::btnNextClick);
    return;
  }
  m_failed = true;
  if (exitCode == kInstallNoRights && errorLog.isEmpty())
    m_errorLog.append(kNoRightsText);
  QString text = exitCode == kInstallNoRights
                     ? Text("ilNoEnoughRights").replace(QLatin1String("\\n"), QStringLiteral("\n"))
                     : Text("ilInstProblem");
  // Why: our own finding when the copy never ran, else what the copy logged.
  const QString why = problem.isEmpty() ? errorLog.join(QLatin1Char('\n')) : problem;
  if (!why.isEmpty())
    text += QStringLiteral("\n\n") + why;
  QMessageBox::critical(this, Text("ilSetupCapt"), text);
  close();
}

void TdlgInstall::btnPrintClick()
{
  QPrinter printer;
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() != QDialog::Accepted)
    return;
  // Margins in 1440ths of an inch: 1000 left, half of that right, 1200 top and bottom.
  printer.setPageMargins(QMarginsF(1000.0 / 1440, 1200.0 / 1440, 500.0 / 1440, 1200.0 / 1440),
                         QPageLayout::Inch);
  ui->reLicense->document()->print(&printer);
}

// Escape closes the window the way Cancel does, with its question.
void TdlgInstall::reject()
{
  close();
}

void TdlgInstall::closeEvent(QCloseEvent *event)
{
  // The copy with administrator rights cannot be stopped from here; its outcome closes us.
  if (m_elevating) {
    event->ignore();
    return;
  }
  const bool asking = ui->btnCancel->isVisible() && !m_failed && !m_finished;
  if (asking && (!m_switches.Silent || CurrentPage() == pgCopy)) {
    QString question = Text("ilInstCancel");
    question.replace(QLatin1String("%s"), QStringLiteral("\n"));
    if (QMessageBox::question(this, Text("ilSetupCapt"), question) != QMessageBox::Yes) {
      event->ignore();
      return;
    }
  }
  m_pageTimer.stop();
  QDialog::closeEvent(event);
  if (m_reporter)
    m_reporter->done(m_exitCode, m_errorLog);
  done(m_exitCode);
}

int RunInstallerWindow(bool closeRunning)
{
  Q_UNUSED(closeRunning); // the program entry has asked the running copy to close already
  const QString program = QCoreApplication::applicationFilePath();
  const std::optional<Payload::TLocation> location = Payload::FindPayload(program);
  const TInstallSwitches switches = ReadInstallSwitches(QCoreApplication::arguments());
  if (!location)
    return kInstallUnpackFailed;
  TdlgInstall dialog(program, *location, switches);
  dialog.exec();
  if (!dialog.ErrorLog().isEmpty())
    Installation::SaveErrorLog(dialog.ErrorLog());
  return dialog.ExitCode();
}

int RunUninstallWithPrompts()
{
  const TInstallSwitches switches = ReadInstallSwitches(QCoreApplication::arguments());
  // The texts come from the installer window's hidden page, translated with it.
  const TdlgInstall dialog(QString(), {}, switches);
  // Every uninstaller text may name the program where it says "%s".
  const auto text = [&dialog](const char *labelName) {
    return dialog.Text(labelName)
        .replace(QLatin1String("%s"), ProgramTitleText().trimmed())
        .replace(QLatin1String("\\n"), QStringLiteral("\n"));
  };
  const QString caption = text("ilUninstCapt");
  QCoreApplication::setApplicationName(QLatin1Char(' ') + caption);
  TUninstallPrompts prompts;
  prompts.noRights = [&] { QMessageBox::information(nullptr, caption, text("ilNoEnoughRights")); };
  prompts.confirmRemoval = [&] {
    return QMessageBox::question(nullptr, caption, text("ilRemoveQ")) == QMessageBox::Yes;
  };
  prompts.removeSettings = [] {
    return QMessageBox::question(nullptr, MessageString(3), MessageString(104)) == QMessageBox::Yes;
  };
  prompts.removed = [&] { QMessageBox::information(nullptr, caption, text("ilRemoved")); };
  prompts.elevate = [&](QStringList &errorLog) {
    TElevatedInstall elevated;
    QEventLoop loop;
    int code = kInstallNoRights;
    QString problem;
    QObject::connect(&elevated, &TElevatedInstall::finished, &loop,
                     [&](int exitCode, const QStringList &log, const QString &why) {
                       code = exitCode;
                       errorLog += log;
                       problem = why;
                       loop.quit();
                     });
    elevated.startRemoval(QCoreApplication::applicationFilePath());
    loop.exec();
    if (!problem.isEmpty())
      QMessageBox::information(nullptr, caption,
                               text("ilNoEnoughRights") + QStringLiteral("\n\n") + problem);
    return code;
  };
  QStringList errorLog;
  // A copy started with rights for a user reports to that user's run.
  TRelayReporter reporter(switches.Relay);
  const int code = RunUninstallSteps(ProgramFolder(), switches, prompts, errorLog);
  reporter.done(code, errorLog);
  if (!errorLog.isEmpty())
    Installation::SaveErrorLog(errorLog);
  return code;
}
