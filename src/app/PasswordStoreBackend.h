#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// The asynchronous keyring that PasswordStore talks to. The real one is the desktop's secret
// service; tests put in one that answers as they script it, or never.
class PasswordStoreBackend
{
public:
  enum class Outcome {
    Done,       // read: secret holds the password; write/remove: stored or gone
    NotFound,   // nothing stored under the key
    Unavailable // no keyring, locked, refused, or it failed
  };
  // Called once, later or at once; may never be called when the keyring hangs.
  using Callback = std::function<void(Outcome outcome, const QByteArray &secret)>;

  virtual ~PasswordStoreBackend() = default;
  virtual void read(const QString &key, Callback done) = 0;
  virtual void write(const QString &key, const QByteArray &secret, Callback done) = 0;
  virtual void remove(const QString &key, Callback done) = 0;
};
