#include "app/PasswordStoreKeychain.h"

#include <qt6keychain/keychain.h>

namespace
{
const QString kService = QStringLiteral("Vantrel");

PasswordStoreBackend::Outcome outcomeOf(const QKeychain::Job &job)
{
  switch (job.error()) {
  case QKeychain::NoError:
    return PasswordStoreBackend::Outcome::Done;
  case QKeychain::EntryNotFound:
    return PasswordStoreBackend::Outcome::NotFound;
  default:
    return PasswordStoreBackend::Outcome::Unavailable;
  }
}

// Jobs delete themselves when they finish. One that never finishes (a keyring waiting for a
// prompt nobody answers) is left alone: deleting it under a pending call is not safe, and the
// caller has stopped waiting for it anyway.
void startJob(QKeychain::Job *job, const QString &key,
              std::function<void(QKeychain::Job &)> onFinished)
{
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  job->setKey(key);
  QObject::connect(
      job, &QKeychain::Job::finished, job,
      [onFinished = std::move(onFinished)](QKeychain::Job *finished) { onFinished(*finished); });
  job->start();
}

} // namespace

void PasswordStoreKeychain::read(const QString &key, Callback done)
{
  auto *job = new QKeychain::ReadPasswordJob(kService);
  startJob(job, key, [job, done = std::move(done)](QKeychain::Job &finished) {
    const Outcome outcome = outcomeOf(finished);
    done(outcome, outcome == Outcome::Done ? job->binaryData() : QByteArray());
  });
}

void PasswordStoreKeychain::write(const QString &key, const QByteArray &secret, Callback done)
{
  auto *job = new QKeychain::WritePasswordJob(kService);
  job->setBinaryData(secret);
  startJob(job, key, [done = std::move(done)](QKeychain::Job &finished) {
    done(outcomeOf(finished), QByteArray());
  });
}

void PasswordStoreKeychain::remove(const QString &key, Callback done)
{
  auto *job = new QKeychain::DeletePasswordJob(kService);
  startJob(job, key, [done = std::move(done)](QKeychain::Job &finished) {
    done(outcomeOf(finished), QByteArray());
  });
}
