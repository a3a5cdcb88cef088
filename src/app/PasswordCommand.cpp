/*
 * Obtains a password by running a command line directly, without a shell. The line is first split
 * into words; the first names the program and the rest become its arguments. The process then has
 * to start, end in time and exit with code 0 before its standard output is read, and each failure
 * returns early with Error set and Password empty. The calling thread is blocked meanwhile.
 */
#include "app/PasswordCommand.h"

#include <QProcess>
#include <QStringList>

#include <utility>

namespace
{
// More than any password; a command that prints more is not giving one.
constexpr qint64 kMaxOutput = 4096;

// Words as a shell splits them, without expanding anything: blanks separate words, single
// quotes keep everything up to the next one, double quotes keep everything but a backslash
// before " or \, and a backslash outside quotes keeps the next character. False for an
// unclosed quote.
bool splitWords(const QString &command, QStringList &words)
{
  QString word;
  bool inWord = false;
  for (qsizetype i = 0; i < command.size(); ++i) {
    const QChar c = command.at(i);
    if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
      if (inWord)
        words.append(std::exchange(word, QString()));
      inWord = false;
      continue;
    }
    // Set before the quotes are looked at, so '' yields an empty argument. Neighbouring pieces
    // join: a'b c'd is the one word ab cd.
    inWord = true;
    if (c == QLatin1Char('\'')) {
      const qsizetype end = command.indexOf(QLatin1Char('\''), i + 1);
      if (end < 0)
        return false;
      word += command.mid(i + 1, end - i - 1);
      i = end;
    } else if (c == QLatin1Char('"')) {
      for (++i; i < command.size() && command.at(i) != QLatin1Char('"'); ++i) {
        if (command.at(i) == QLatin1Char('\\') && i + 1 < command.size() &&
            (command.at(i + 1) == QLatin1Char('"') || command.at(i + 1) == QLatin1Char('\\')))
          ++i;
        word += command.at(i);
      }
      if (i >= command.size())
        return false;
    } else if (c == QLatin1Char('\\') && i + 1 < command.size()) {
      word += command.at(++i);
    } else {
      // A backslash as the very last character also lands here and is kept as itself.
      word += c;
    }
  }
  if (inWord)
    words.append(word);
  return true;
}

} // namespace

TPasswordCommandResult RunPasswordCommand(const QString &command, int timeoutMs)
{
  TPasswordCommandResult result;
  QStringList words;
  if (!splitWords(command, words)) {
    result.Error = QStringLiteral("the password command has an unclosed quote");
    return result;
  }
  if (words.isEmpty()) {
    result.Error = QStringLiteral("the password command is empty");
    return result;
  }
  const QString program = words.takeFirst();
  QProcess process;
  process.setProcessChannelMode(QProcess::SeparateChannels);
  // A command that tries to read an answer meets the end of input at once instead of waiting for
  // the time-out.
  process.setStandardInputFile(QProcess::nullDevice());
  process.start(program, words, QIODevice::ReadOnly);
  if (!process.waitForStarted(timeoutMs)) {
    result.Error = QStringLiteral("the password command did not start: ") + process.errorString();
    return result;
  }
  if (!process.waitForFinished(timeoutMs)) {
    process.kill();
    // Waits up to a second for the killed process to end, so that the QProcess object is not
    // destroyed while it still runs.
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
  // Output such as "abc\r\nnote" becomes "abc"; blanks around the password are kept.
  if (const qsizetype end = output.indexOf('\n'); end >= 0)
    output.truncate(end);
  if (output.endsWith('\r'))
    output.chop(1);
  result.Password = QString::fromUtf8(output);
  if (result.Password.isEmpty())
    result.Error = QStringLiteral("the password command printed no password");
  return result;
}
