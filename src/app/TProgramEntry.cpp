/*
 * Decides what this process is to do and starts it. The search for a running instance comes first;
 * its answer and the hooks' answers form the facts from which the run mode is chosen. A mode then
 * ends at once, messages the other instance, or goes on to startMode(), which loads the strings
 * before calling the matching hook. Apart from a normal run, the modes end through finished().
 */
#include "app/TProgramEntry.h"

#include "app/ProgramFolders.h"
#include "app/TInstanceServer.h"
#include "app/TOtherInstance.h"
#include "intl/MessageStrings.h"
#include "platform/Registry.h"

#include <QDir>

namespace
{
// A hook that was not set counts as "no".
bool ask(const std::function<bool()> &hook)
{
  return hook && hook();
}
} // namespace

TProgramEntry::TProgramEntry(const QStringList &arguments, TEntryHooks hooks, QObject *parent)
    : QObject(parent), m_arguments(arguments), m_hooks(std::move(hooks)),
      m_other(new TOtherInstance(this))
{
  connect(m_other, &TOtherInstance::found, this, &TProgramEntry::onOtherInstanceFound);
}

TProgramEntry::~TProgramEntry() = default;

void TProgramEntry::start()
{
  m_other->find();
}

void TProgramEntry::onOtherInstanceFound(bool running)
{
  QDir::setCurrent(ProgramFolder());
  m_facts.firstArgument = FirstArgument(m_arguments);
  m_facts.otherInstance = running;
  m_facts.stopFlag = ask(m_hooks.stopFlag);
  m_facts.payloadPresent = ask(m_hooks.payloadPresent);
  m_facts.uninstallRun = m_hooks.uninstallRun && m_hooks.uninstallRun(m_arguments);
  m_mode = DecideRunMode(m_facts);

  switch (m_mode) {
  case TRunMode::Stopped:
    finish(0);
    return;
  case TRunMode::HandOver:
    // The delivery result is ignored: this process ends with code 0 even if the message did not
    // get through.
    connect(m_other, &TOtherInstance::posted, this, [this] { finish(0); });
    m_other->post("restore");
    return;
  case TRunMode::Installer:
  case TRunMode::Uninstall:
    // Program files are about to change: the running copy must let go of them first.
    if (running) {
      // startMode() runs whether or not "close" was delivered, so a hung instance delays this by
      // the post's time limit at most.
      connect(m_other, &TOtherInstance::posted, this, &TProgramEntry::startMode);
      m_other->post("close");
      return;
    }
    break;
  case TRunMode::Normal:
    break;
  }
  startMode();
}

// Installer and uninstaller already speak the user's language, so the strings come before
// any of them starts.
void TProgramEntry::loadStrings()
{
  // With this argument the string table is left exactly as it is.
  if (m_facts.firstArgument == QStringLiteral("/INTL"))
    return;
  // Defaults are filled in before the language is loaded, so the table has text even when no
  // language is stored or no loader is set.
  if (MessageStrings().isEmpty())
    MessageStrings().fillFromDefaults();
  const QString language = Registry().readString(QStringLiteral("CurrentLanguage"));
  if (m_hooks.loadLanguage && !language.isEmpty())
    m_hooks.loadLanguage(language);
}

void TProgramEntry::startMode()
{
  ApplicationDataFolder();
  loadStrings();
  switch (m_mode) {
  case TRunMode::Installer:
    finish(m_hooks.runInstaller ? m_hooks.runInstaller(ShouldCloseRunningInstance(m_facts)) : 0);
    return;
  case TRunMode::Uninstall:
    finish(m_hooks.runUninstall ? m_hooks.runUninstall() : 0);
    return;
  case TRunMode::Normal:
    startNormal();
    return;
  // Both modes were dealt with in onOtherInstanceFound() and do not reach this point.
  case TRunMode::HandOver:
  case TRunMode::Stopped:
    return;
  }
}

// Listening begins before the hook runs, so later starts can already find this instance. The
// result of listen() does not hold up the start, and finished() is not emitted here.
void TProgramEntry::startNormal()
{
  m_server = new TInstanceServer(this);
  connect(m_server, &TInstanceServer::restoreRequested, this, &TProgramEntry::restoreRequested);
  connect(m_server, &TInstanceServer::closeRequested, this, &TProgramEntry::closeRequested);
  m_server->listen();
  if (m_hooks.runNormal)
    m_hooks.runNormal();
}

void TProgramEntry::finish(int exitCode)
{
  Q_EMIT finished(exitCode);
}
