/*
 * Turns the callback-based keyring calls into calls that return their outcome. Reading, writing
 * and removing each hand a starter to run, which waits in a local event loop for the callback or
 * the time-out. They share m_absent: one unavailable or silent answer sets it, nothing here clears
 * it, and later calls return without touching the backend.
 */
#include "app/PasswordStore.h"

#include "app/PasswordStoreKeychain.h"

#include <QEventLoop>
#include <QTimer>

namespace
{
// Shared with the backend's callback, which may arrive after the caller gave up waiting (or
// after the store is gone): it then only finds the answer already settled.
struct PendingCall {
  bool settled = false;
  PasswordStoreBackend::Outcome outcome = PasswordStoreBackend::Outcome::Unavailable;
  QByteArray secret;
  QEventLoop *loop = nullptr;
};

} // namespace

PasswordStore::PasswordStore(std::unique_ptr<PasswordStoreBackend> backend, int timeoutMs)
    : m_backend(backend ? std::move(backend) : std::make_unique<PasswordStoreKeychain>()),
      m_timeoutMs(timeoutMs)
{
}

PasswordStore::~PasswordStore() = default;

PasswordStore::Outcome PasswordStore::run(const Start &start, QByteArray *secret)
{
  if (m_absent)
    return Outcome::Unavailable;
  auto pending = std::make_shared<PendingCall>();
  QEventLoop loop;
  pending->loop = &loop;
  start([pending](Outcome outcome, const QByteArray &data) {
    if (pending->settled)
      return;
    pending->settled = true;
    pending->outcome = outcome;
    pending->secret = data;
    if (pending->loop)
      pending->loop->quit();
  });
  // A callback made during start has settled the call already. Its quit came before exec and would
  // not end the loop, so the wait is skipped.
  if (!pending->settled) {
    QTimer::singleShot(m_timeoutMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  // The loop dies with this function while the callback may still hold pending, so the pointer
  // must go first.
  pending->loop = nullptr;
  if (!pending->settled) {
    pending->settled = true; // a late answer is dropped
    m_absent = true;
    return Outcome::Unavailable;
  }
  if (pending->outcome == Outcome::Unavailable)
    m_absent = true;
  if (secret)
    *secret = pending->secret;
  return pending->outcome;
}

PasswordStore::Outcome PasswordStore::read(const QString &guid, QString &password)
{
  QByteArray secret;
  const Outcome outcome =
      run([&](PasswordStoreBackend::Callback done) { m_backend->read(guid, std::move(done)); },
          &secret);
  // Otherwise the caller's password stays as it was.
  if (outcome == Outcome::Done)
    password = QString::fromUtf8(secret);
  return outcome;
}

PasswordStore::Outcome PasswordStore::write(const QString &guid, const QString &password)
{
  // Yields Done even when there was no entry, as remove turns NotFound into Done.
  if (password.isEmpty())
    return remove(guid);
  return run(
      [&](PasswordStoreBackend::Callback done) {
        m_backend->write(guid, password.toUtf8(), std::move(done));
      },
      nullptr);
}

PasswordStore::Outcome PasswordStore::remove(const QString &guid)
{
  const Outcome outcome =
      run([&](PasswordStoreBackend::Callback done) { m_backend->remove(guid, std::move(done)); },
          nullptr);
  return outcome == Outcome::NotFound ? Outcome::Done : outcome;
}
