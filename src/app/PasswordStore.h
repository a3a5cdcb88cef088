#pragma once

#include "app/PasswordStoreBackend.h"

#include <QString>

#include <memory>

// Account passwords in the keyring, keyed by the account GUID.
//
// Keyring calls are asynchronous, but the callers (start-up, saving on shut-down, a short
// command without a window) need the answer before they go on. Each call therefore runs its
// job in a local event loop, bounded by a time-out: a keyring that stays silent (locked, with
// a prompt nobody answers) counts as absent. Once the keyring has been found absent, the store
// asks it nothing more, so a missing keyring costs one time-out, not one per account.
class PasswordStore
{
public:
  using Outcome = PasswordStoreBackend::Outcome;
  static constexpr int DefaultTimeoutMs = 3000;

  // Without a backend, the desktop keyring through QtKeychain.
  explicit PasswordStore(std::unique_ptr<PasswordStoreBackend> backend = nullptr,
                         int timeoutMs = DefaultTimeoutMs);
  ~PasswordStore();
  PasswordStore(const PasswordStore &) = delete;
  PasswordStore &operator=(const PasswordStore &) = delete;

  // True once a call found no keyring (or it did not answer in time).
  bool isAbsent() const { return m_absent; }

  Outcome read(const QString &guid, QString &password);
  // An empty password is not kept in the keyring: its entry is removed instead.
  Outcome write(const QString &guid, const QString &password);
  // Removing an entry that does not exist is Done.
  Outcome remove(const QString &guid);

private:
  using Start = std::function<void(PasswordStoreBackend::Callback)>;
  Outcome run(const Start &start, QByteArray *secret);

  std::unique_ptr<PasswordStoreBackend> m_backend;
  int m_timeoutMs;
  bool m_absent = false;
};
