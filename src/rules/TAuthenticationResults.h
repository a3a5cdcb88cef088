#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The verdicts of the receiving server, read from the topmost Authentication-Results header
// of a message (the one the receiving server added; lower ones may come from anywhere).
// Anyone can write any From line, so a sender on the White List is trusted only when these
// verdicts do not speak against the From line.
class TAuthenticationResults
{
public:
  struct Result {
    QByteArray Method; // "spf", "dkim", "dmarc", ... lower-cased, without a version
    QByteArray Value;  // "pass", "fail", "softfail", ... lower-cased
  };

  // The topmost Authentication-Results header of the header block of text (the lines up to
  // the first empty line); no results when there is none.
  static TAuthenticationResults FromMessage(const QByteArray &text);
  // The header's value: authserv-id, then "method=result ..." statements separated by ";".
  // Comments in parentheses are skipped.
  static TAuthenticationResults Parse(const QByteArray &value);

  QList<Result> Results;

  bool Has(const QByteArray &method, const QByteArray &value) const;
  // Why the From line is not to be believed ("dmarc=fail", "spf=softfail and no dkim=pass");
  // empty when nothing speaks against it.
  QString Distrust() const;
};
