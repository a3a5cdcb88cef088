/*
 * Turns the program's argument list into a decision on how to start and, for runs without a
 * window, into a filled THeadlessOptions. ReadProgramStart picks the kind of start;
 * ParseHeadlessArguments then reads the details through one TArgumentReader, which moves forward
 * over the list and writes its errors into the same options object that the parsers fill. Syntax
 * is read first and combinations of options are judged afterwards, because options may come in any
 * order. Refusals are returned as text in Error; nothing here prints or exits.
 */
#include "cli/THeadlessOptions.h"

#include "app/OAuth2Providers.h"

namespace
{

// Shared by IsHeadlessCommand and ParseHeadlessArguments, so recognising a command and dispatching
// it cannot disagree on the spelling.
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
  // Does no bounds check of its own: callers test AtEnd() first.
  QString Next() { return m_arguments.at(m_next++); }

  // Fetches the value of an option whose name has already been consumed. On failure it records the
  // error, leaves the output untouched and does not advance.
  bool Value(const QString &option, QString &value)
  {
    // A following word with two dashes counts as the next option, so "--host --port 110" reports
    // that --host needs a value instead of taking "--port" as the host. A value with a single
    // leading dash is accepted.
    if (AtEnd() || m_arguments.at(m_next).startsWith(QLatin1String("--"))) {
      Fail(option + QStringLiteral(" needs a value"));
      return false;
    }
    value = Next();
    return true;
  }

  void Fail(const QString &error)
  {
    // The first error wins. Later checks may call Fail freely without hiding the cause that was
    // met first.
    if (m_options.Error.isEmpty())
      m_options.Error = error;
  }

private:
  // Both members are references: the argument list and the options must outlive the reader.
  const QStringList &m_arguments;
  THeadlessOptions &m_options;
  qsizetype m_next = 2; // after the program and the command word
};

// Port keeps its initial 0 when the value is missing or refused. An explicit 0 is refused too,
// since 0 in the options stands for the protocol's default.
void ReadPort(TArgumentReader &reader, THeadlessOptions &options)
{
  QString text;
  if (!reader.Value(QStringLiteral("--port"), text))
    return;
  bool ok = false;
  // Text that is not a whole number, such as "99x", clears ok; "70000" converts but fails the
  // range test.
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
  // NormalizedFingerprint returns an empty string for bad input, so emptiness is the error signal
  // here, and a stored fingerprint has one fixed form.
  options.Fingerprint = NormalizedFingerprint(text);
  if (options.Fingerprint.isEmpty())
    reader.Fail(QStringLiteral("--trust-fingerprint must be a SHA-256 fingerprint in hex"));
}

// Reads the name and the options in any order, then checks that they fit together. An option given
// twice keeps its last value.
void ParseAddMailbox(TArgumentReader &reader, THeadlessOptions &options)
{
  // The reader starts right after the command word, so the mailbox name must be the very next
  // argument.
  if (!reader.Value(kAddMailbox, options.Name))
    return;
  // Reader calls report failure only through Error, so the loop condition is what stops parsing at
  // the first bad option.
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
    else if (option == QLatin1String("--oauth2"))
      reader.Value(option, options.OAuth2Provider);
    else if (option == QLatin1String("--client-id"))
      reader.Value(option, options.ClientId);
    else if (option == QLatin1String("--client-secret-file"))
      reader.Value(option, options.ClientSecretFile);
    else if (option == QLatin1String("--authorization-url"))
      reader.Value(option, options.AuthorizationUrl);
    else if (option == QLatin1String("--token-url"))
      reader.Value(option, options.TokenUrl);
    else if (option == QLatin1String("--scope"))
      reader.Value(option, options.Scope);
    else
      reader.Fail(QStringLiteral("unknown option ") + option);
  }
  const bool oauth2 = !options.OAuth2Provider.isEmpty();
  // Case is ignored, so "Custom" selects the caller's own endpoints as "custom" does.
  const bool custom =
      options.OAuth2Provider.compare(OAuth2Providers::Custom, Qt::CaseInsensitive) == 0;
  const bool endpointsGiven = !options.AuthorizationUrl.isEmpty() || !options.TokenUrl.isEmpty() ||
                              !options.Scope.isEmpty();
  // After a syntax error the fields are only partly filled, and the checks below would judge an
  // incomplete set.
  if (!options.Error.isEmpty())
    return;
  // The first matching branch gives the message, so order matters: the provider must be known
  // before its requirements are tested. The bare return for OAuth2 further down comes before the
  // demand for a password source, which such a mailbox could not meet.
  if (options.Name.trimmed().isEmpty())
    reader.Fail(QStringLiteral("the mailbox needs a name"));
  else if (oauth2 && !OAuth2Providers::IsKnown(options.OAuth2Provider))
    reader.Fail(QStringLiteral("--oauth2 takes microsoft, google or custom"));
  else if (oauth2 && (options.Host.isEmpty() || options.User.isEmpty() ||
                      options.ClientId.trimmed().isEmpty()))
    reader.Fail(QStringLiteral("--add-mailbox with --oauth2 needs --host, --user and --client-id"));
  else if (oauth2 &&
           (!options.PasswordFile.isEmpty() || !options.PasswordCommand.isEmpty() || options.Apop))
    reader.Fail(QStringLiteral("--oauth2 signs in without a password: no --password-file, "
                               "--password-command or --apop"));
  else if (custom && (options.AuthorizationUrl.isEmpty() || options.TokenUrl.isEmpty()))
    reader.Fail(QStringLiteral("--oauth2 custom needs --authorization-url and --token-url"));
  else if (endpointsGiven && !custom)
    reader.Fail(
        QStringLiteral("--authorization-url, --token-url and --scope go with --oauth2 custom"));
  else if (!oauth2 && (!options.ClientId.isEmpty() || !options.ClientSecretFile.isEmpty()))
    reader.Fail(QStringLiteral("--client-id and --client-secret-file go with --oauth2"));
  else if (oauth2)
    return;
  else if (options.Host.isEmpty() || options.User.isEmpty() ||
           (options.PasswordFile.isEmpty() && options.PasswordCommand.trimmed().isEmpty()))
    reader.Fail(QStringLiteral(
        "--add-mailbox needs --host, --user and --password-file or --password-command"));
  else if (!options.PasswordFile.isEmpty() && !options.PasswordCommand.isEmpty())
    reader.Fail(QStringLiteral("--password-file and --password-command exclude each other"));
  else if (options.Ssl && options.StartTls)
    reader.Fail(QStringLiteral("--ssl and --starttls exclude each other"));
}

// Without --mailbox the name list stays empty. Repeated --mailbox options add up in the order
// given, and duplicates are kept.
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
    } else if (option == QLatin1String("--trust-fingerprint")) {
      ReadFingerprint(reader, options);
    } else {
      reader.Fail(QStringLiteral("unknown option ") + option);
    }
  }
  // A fingerprint belongs to one server, so to one mailbox.
  if (!options.Fingerprint.isEmpty() && options.MailboxNames.size() != 1)
    reader.Fail(QStringLiteral("--trust-fingerprint needs exactly one --mailbox"));
}

// The options the Qt platform layer reads from a window start's command line (with one dash
// or two), those that take a value first.
bool IsWindowSystemOption(const QString &argument, bool &takesValue)
{
  static const QStringList withValue = {QStringLiteral("platform"),
                                        QStringLiteral("platformpluginpath"),
                                        QStringLiteral("platformtheme"),
                                        QStringLiteral("plugin"),
                                        QStringLiteral("qwindowgeometry"),
                                        QStringLiteral("qwindowicon"),
                                        QStringLiteral("qwindowtitle"),
                                        QStringLiteral("display"),
                                        QStringLiteral("geometry"),
                                        QStringLiteral("title"),
                                        QStringLiteral("icon"),
                                        QStringLiteral("name"),
                                        QStringLiteral("style"),
                                        QStringLiteral("stylesheet"),
                                        QStringLiteral("session")};
  static const QStringList flags = {QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                    QStringLiteral("nograb"), QStringLiteral("dograb"),
                                    QStringLiteral("sync")};
  // Strips one or two dashes, so "-platform" and "--platform" both look up "platform". The caller
  // passes only arguments that start with a dash and have at least two characters.
  QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
  const qsizetype equals = name.indexOf(QLatin1Char('='));
  if (equals >= 0)
    name.truncate(equals);
  // "-platform=offscreen" carries its value with it, while "-platform offscreen" uses the next
  // argument, which the caller must then skip.
  takesValue = equals < 0 && withValue.contains(name);
  // A flag with a value attached, such as "-sync=1", is not recognised.
  return withValue.contains(name) || (equals < 0 && flags.contains(name));
}

bool IsHelp(const QString &argument)
{
  return argument == QLatin1String("--help") || argument == QLatin1String("-h");
}

} // namespace

// Only the first position counts. In "/L --check" the command word is not seen as one, and
// ReadProgramStart reports it as an unknown option.
bool IsHeadlessCommand(const QStringList &arguments)
{
  return arguments.size() > 1 && (arguments.at(1) == kAddMailbox || arguments.at(1) == kCheck);
}

// Callers must test IsValid() before using the result: after an error the returned options may be
// partly filled.
THeadlessOptions ParseHeadlessArguments(const QStringList &arguments)
{
  THeadlessOptions options;
  // Command stays None here, so IsValid() is false for this result as well.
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
  // Only outer white space is dropped; a space between digits stays and makes the text invalid.
  QString hex = text.trimmed();
  hex.remove(QLatin1Char(':'));
  hex = hex.toUpper();
  // SHA-256 gives 32 bytes, so 64 hex digits. The usual colon form has 95 characters, 64 digits
  // and 31 colons, and passes because the colons are already gone.
  if (hex.size() != 64)
    return QString();
  // The text is upper case by now, so testing A to F covers both cases. The const view keeps the
  // loop from detaching the string.
  for (const QChar c : std::as_const(hex))
    if (!c.isDigit() && (c < QLatin1Char('A') || c > QLatin1Char('F')))
      return QString();
  return hex;
}

TProgramStart ReadProgramStart(const QStringList &arguments)
{
  using TKind = TProgramStart::TKind;
  // Tested before the headless commands, so help is recognised as the first argument. After a
  // command word, "--help" goes to that command's parser, which refuses it.
  if (arguments.size() > 1 && IsHelp(arguments.at(1)))
    return {TKind::Help, {}};
  // Must come before the loop, which would reject the command words as unknown options. Their own
  // options are left to ParseHeadlessArguments.
  if (IsHeadlessCommand(arguments))
    return {TKind::Headless, {}};
  // The window's own switches ("/L", "/INTL", the installer's) start with a slash; anything
  // else that starts with a dash must be known here or to the window system.
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString &argument = arguments.at(i);
    if (IsHelp(argument))
      return {TKind::Help, {}};
    if (argument == QLatin1String("--version"))
      return {TKind::Version, {}};
    // Words without a leading dash, and a lone "-", pass through to the window start unexamined.
    if (!argument.startsWith(QLatin1Char('-')) || argument.size() < 2)
      continue;
    bool takesValue = false;
    if (!IsWindowSystemOption(argument, takesValue))
      return {TKind::BadArguments, QStringLiteral("unknown option ") + argument};
    // Skips the option's value so that it is not judged as an option: in "-title -x" the "-x" is
    // the title. If the value is missing at the end of the line, the loop simply ends.
    if (takesValue)
      ++i;
  }
  return {TKind::Window, {}};
}

// The option names here are separate literals from those the parsers compare, so this text does
// not follow when an option is changed there.
QString UsageText()
{
  return QStringLiteral(
      "Usage:\n"
      "  vantrel [/L] [/INTL]           show the main window (needs a display)\n"
      "  vantrel --add-mailbox NAME --host HOST [--port N] --user USER\n"
      "          --password-file FILE [--apop] [--ssl | --starttls]\n"
      "          [--trust-fingerprint SHA256]\n"
      "                                 add a mailbox without a window\n"
      "  vantrel --add-mailbox NAME --host HOST [--port N] --user USER\n"
      "          --oauth2 microsoft|google|custom --client-id ID [--client-secret-file FILE]\n"
      "          [--authorization-url URL --token-url URL --scope SCOPE] [--ssl | --starttls]\n"
      "                                 add a mailbox that signs in with OAuth2: prints the\n"
      "                                 URL to open and waits for the sign-in\n"
      "  vantrel --check [--mailbox NAME]... [--json] [--erase-marked]\n"
      "                                 check the mailboxes and list what they hold\n"
      "  vantrel --check --mailbox NAME --trust-fingerprint SHA256 [...]\n"
      "                                 trust that server certificate for the mailbox, then "
      "check\n"
      "  vantrel --help | --version\n"
      "Exit codes: 0 done, 1 a mailbox or the start failed, 2 bad arguments.\n");
}
