#pragma once

#include <QString>
#include <QStringList>

// The command line of a run without a window:
//   --add-mailbox NAME --host HOST [--port N] --user USER
//                 (--password-file FILE | --password-command CMD) [--apop]
//                 [--ssl | --starttls] [--trust-fingerprint SHA256]
//   --add-mailbox NAME --host HOST [--port N] --user USER --oauth2 PROVIDER --client-id ID
//                 [--client-secret-file FILE] [--authorization-url URL --token-url URL
//                 --scope SCOPE] [--ssl | --starttls] [--trust-fingerprint SHA256]
//   --check [--mailbox NAME]... [--json] [--erase-marked]
//   --check --mailbox NAME --trust-fingerprint SHA256 [--json] [--erase-marked]
struct THeadlessOptions {
  enum class TCommand { None, AddMailbox, Check };

  TCommand Command = TCommand::None;
  QString Error; // why the arguments were refused; empty when they are usable

  // --add-mailbox
  QString Name;
  QString Host;
  int Port = 0; // 0: the protocol's default (995 with --ssl, else 110)
  QString User;
  QString PasswordFile;
  QString PasswordCommand; // run at each check; its first output line is the password
  bool Apop = false;
  bool Ssl = false;
  bool StartTls = false;
  QString Fingerprint; // upper-case hex without separators (--check: for its one mailbox)
  // OAuth2 sign-in in place of a password: a preset's name or "custom" (which names its
  // own URLs and scope).
  QString OAuth2Provider;
  QString ClientId;
  QString ClientSecretFile;
  QString AuthorizationUrl;
  QString TokenUrl;
  QString Scope;

  // --check
  QStringList MailboxNames;
  bool Json = false;
  bool EraseMarked = false;

  bool IsValid() const { return Command != TCommand::None && Error.isEmpty(); }
};

// True when the command line asks for a run without a window (its first argument after the
// program is --add-mailbox or --check).
bool IsHeadlessCommand(const QStringList &arguments);

// arguments[0] is the program.
THeadlessOptions ParseHeadlessArguments(const QStringList &arguments);

// A SHA-256 fingerprint as hex, with or without colons, any case: upper-case hex without
// separators, or an empty string when it is not 64 hex digits.
QString NormalizedFingerprint(const QString &text);

// What one start of the program asks for, read before any application object exists: a
// window needs a display, the rest must work without one.
struct TProgramStart {
  enum class TKind {
    Window,      // the main window (with the window switches, such as "/L" or "/INTL")
    Headless,    // --add-mailbox or --check
    Help,        // --help or -h: the usage on standard output
    Version,     // --version
    BadArguments // an option this program does not know; Error says which
  };
  TKind Kind = TKind::Window;
  QString Error;
};

TProgramStart ReadProgramStart(const QStringList &arguments);

// How to call the program, for --help and after a refused command line.
QString UsageText();
