#include "cli/THeadlessOptions.h"

namespace
{

const QString kAddMailbox = QStringLiteral("--add-mailbox");
const QString kCheck = QStringLiteral("--check");

// Walks the arguments after the command word; every option that takes a value must get one.
class TArgumentReader
{
public:
  TArgumentReader(const QStringList &arguments, THeadlessOptions &options)
      : m_arguments(arguments), m_options(options)
  {
  }

  bool AtEnd() const { return m_next >= m_arguments.size(); }
  QString Next() { return m_arguments.at(m_next++); }

  bool Value(const QString &option, QString &value)
  {
    if (AtEnd() || m_arguments.at(m_next).startsWith(QLatin1String("--"))) {
      Fail(option + QStringLiteral(" needs a value"));
      return false;
    }
    value = Next();
    return true;
  }

  void Fail(const QString &error)
  {
    if (m_options.Error.isEmpty())
      m_options.Error = error;
  }

private:
  const QStringList &m_arguments;
  THeadlessOptions &m_options;
  qsizetype m_next = 2; // after the program and the command word
};

void ReadPort(TArgumentReader &reader, THeadlessOptions &options)
{
  QString text;
  if (!reader.Value(QStringLiteral("--port"), text))
    return;
  bool ok = false;
  const int port = text.toInt(&ok);
  if (!ok || port < 1 || port > 65535)
    reader.Fail(QStringLiteral("--port must be a number from 1 to 65535"));
  else
    options.Port = port;
}

void ReadFingerprint(TArgumentReader &reader, THeadlessOptions &options)
{
  QString text;
  if (!reader.Value(QStringLiteral("--trust-fingerprint"), text))
    return;
  options.Fingerprint = NormalizedFingerprint(text);
  if (options.Fingerprint.isEmpty())
    reader.Fail(QStringLiteral("--trust-fingerprint must be a SHA-256 fingerprint in hex"));
}

void ParseAddMailbox(TArgumentReader &reader, THeadlessOptions &options)
{
  if (!reader.Value(kAddMailbox, options.Name))
    return;
  while (!reader.AtEnd() && options.Error.isEmpty()) {
    const QString option = reader.Next();
    if (option == QLatin1String("--host"))
      reader.Value(option, options.Host);
    else if (option == QLatin1String("--port"))
      ReadPort(reader, options);
    else if (option == QLatin1String("--user"))
      reader.Value(option, options.User);
    else if (option == QLatin1String("--password-file"))
      reader.Value(option, options.PasswordFile);
    else if (option == QLatin1String("--password-command"))
      reader.Value(option, options.PasswordCommand);
    else if (option == QLatin1String("--apop"))
      options.Apop = true;
    else if (option == QLatin1String("--ssl"))
      options.Ssl = true;
    else if (option == QLatin1String("--starttls"))
      options.StartTls = true;
    else if (option == QLatin1String("--trust-fingerprint"))
      ReadFingerprint(reader, options);
    else
      reader.Fail(QStringLiteral("unknown option ") + option);
  }
  if (options.Name.trimmed().isEmpty())
    reader.Fail(QStringLiteral("the mailbox needs a name"));
  else if (options.Host.isEmpty() || options.User.isEmpty() ||
           (options.PasswordFile.isEmpty() && options.PasswordCommand.trimmed().isEmpty()))
    reader.Fail(QStringLiteral(
        "--add-mailbox needs --host, --user and --password-file or --password-command"));
  else if (!options.PasswordFile.isEmpty() && !options.PasswordCommand.isEmpty())
    reader.Fail(QStringLiteral("--password-file and --password-command exclude each other"));
  else if (options.Ssl && options.StartTls)
    reader.Fail(QStringLiteral("--ssl and --starttls exclude each other"));
}

void ParseCheck(TArgumentReader &reader, THeadlessOptions &options)
{
  while (!reader.AtEnd() && options.Error.isEmpty()) {
    const QString option = reader.Next();
    QString name;
    if (option == QLatin1String("--mailbox")) {
      if (reader.Value(option, name))
        options.MailboxNames.append(name);
    } else if (option == QLatin1String("--json")) {
      options.Json = true;
    } else if (option == QLatin1String("--erase-marked")) {
      options.EraseMarked = true;
    } else {
      reader.Fail(QStringLiteral("unknown option ") + option);
    }
  }
}

} // namespace

bool IsHeadlessCommand(const QStringList &arguments)
{
  return arguments.size() > 1 && (arguments.at(1) == kAddMailbox || arguments.at(1) == kCheck);
}

THeadlessOptions ParseHeadlessArguments(const QStringList &arguments)
{
  THeadlessOptions options;
  if (!IsHeadlessCommand(arguments)) {
    options.Error = QStringLiteral("expected --add-mailbox or --check");
    return options;
  }
  TArgumentReader reader(arguments, options);
  if (arguments.at(1) == kAddMailbox) {
    options.Command = THeadlessOptions::TCommand::AddMailbox;
    ParseAddMailbox(reader, options);
  } else {
    options.Command = THeadlessOptions::TCommand::Check;
    ParseCheck(reader, options);
  }
  return options;
}

QString NormalizedFingerprint(const QString &text)
{
  QString hex = text.trimmed();
  hex.remove(QLatin1Char(':'));
  hex = hex.toUpper();
  if (hex.size() != 64)
    return QString();
  for (const QChar c : std::as_const(hex))
    if (!c.isDigit() && (c < QLatin1Char('A') || c > QLatin1Char('F')))
      return QString();
  return hex;
}
