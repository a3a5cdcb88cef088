#pragma once

#include <QString>

// An account's password from a command the user chose (a password manager's client, say), so
// that it is stored nowhere. The command is split into program and arguments as a shell would
// split words and quotes ('...', "...", \), but no shell runs it: nothing in it is expanded.
//
// Its first output line is the password. It must end within timeoutMs and with exit code 0;
// otherwise error says why and the password is empty.
struct TPasswordCommandResult {
  QString Password;
  QString Error; // empty when the command gave a password
  bool Ok() const { return Error.isEmpty(); }
};

inline constexpr int kPasswordCommandTimeoutMs = 20000;

TPasswordCommandResult RunPasswordCommand(const QString &command,
                                          int timeoutMs = kPasswordCommandTimeoutMs);
