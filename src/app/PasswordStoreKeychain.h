#pragma once

#include "app/PasswordStoreBackend.h"

// The desktop keyring (Secret Service) through QtKeychain, under the service name "Vantrel".
// Never falls back to QtKeychain's own clear-text store. Talks to the keyring only when a job
// starts, so making one costs nothing when no password is asked for.
class PasswordStoreKeychain : public PasswordStoreBackend
{
public:
  void read(const QString &key, Callback done) override;
  void write(const QString &key, const QByteArray &secret, Callback done) override;
  void remove(const QString &key, Callback done) override;
};
