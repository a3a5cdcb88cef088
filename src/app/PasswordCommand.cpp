#include "app/PasswordCommand.h"

#include <QProcess>
#include <QStringList>

namespace
{
// More than any password; a command that prints more is not giving one.
constexpr qint64 kMaxOutput = 4096;
} // namespace

TPasswordCommandResult RunPasswordCommand(const QString &command, int timeoutMs)
{
  TPasswordCommandResult result;
  QStringList words = QProcess::splitCommand(command);
  if (words.isEmpty()) {
    result.Error = QStringLiteral("the password command is empty");
    return result;
  }
  const QString program = words.takeFirst();
  QProcess process;
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.setStandardInputFile(QProcess::nullDevice());
  process.start(program, words, QIODevice::ReadOnly);
  if (!process.waitForStarted(timeoutMs)) {
    result.Error = QStringLiteral("the password command did not start: ") + process.errorString();
    return result;
  }
  if (!process.waitForFinished(timeoutMs)) {
    process.kill();
    process.waitForFinished(1000);
    result.Error = QStringLiteral("the password command gave no answer within %1 seconds")
                       .arg(timeoutMs / 1000.0);
    return result;
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    result.Error =
        QStringLiteral("the password command failed (exit code %1)").arg(process.exitCode());
    return result;
  }
  QByteArray output = process.read(kMaxOutput);
  if (const qsizetype end = output.indexOf('\n'); end >= 0)
    output.truncate(end);
  if (output.endsWith('\r'))
    output.chop(1);
  result.Password = QString::fromUtf8(output);
  if (result.Password.isEmpty())
    result.Error = QStringLiteral("the password command printed no password");
  return result;
}
