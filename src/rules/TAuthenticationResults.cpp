/*
 * Reads the checks a mail server recorded in a message header and judges whether they contradict
 * the sender. FromMessage cuts the text down to its headers and hands one header value to Parse,
 * which splits it into statements and fills Results; Has searches these, and Distrust combines the
 * searches into a reason or an empty text.
 */
#include "rules/TAuthenticationResults.h"

#include "message/FindBytes.h"
#include "message/HeaderParsing.h"

namespace
{

// The header block alone: a header quoted in the body lines must not count.
QByteArray headerBlock(const QByteArray &text)
{
  qsizetype end = FindBytes(text, "\r\n\r\n");
  const qsizetype bare = FindBytes(text, "\n\n");
  if (end < 0 || (bare >= 0 && bare < end))
    end = bare;
  // Either kind of empty line leaves the line break of the last header in place; a text without an
  // empty line counts as headers throughout.
  return end < 0 ? text : text.left(end + 2);
}

// Splits at ";" outside quoted strings and drops comments, which may nest and may hold
// quoted pairs.
QList<QByteArray> statements(const QByteArray &value)
{
  QList<QByteArray> parts(1);
  int commentDepth = 0;
  bool quoted = false;
  for (qsizetype i = 0; i < value.size(); ++i) {
    const char c = value.at(i);
    if ((quoted || commentDepth > 0) && c == '\\') {
      ++i;
      continue;
    }
    if (commentDepth > 0) {
      commentDepth += c == '(' ? 1 : c == ')' ? -1 : 0;
      continue;
    }
    // Quoted text is dropped too: reason="a; b=c" leaves reason= and its ";" starts no new
    // statement.
    if (quoted) {
      quoted = c != '"';
      continue;
    }
    if (c == '(')
      commentDepth = 1;
    else if (c == '"')
      quoted = true;
    else if (c == ';')
      parts.append(QByteArray());
    else
      parts.last() += c;
  }
  return parts;
}

} // namespace

TAuthenticationResults TAuthenticationResults::FromMessage(const QByteArray &text)
{
  return Parse(FindHeader(headerBlock(text), "Authentication-Results:"));
}

TAuthenticationResults TAuthenticationResults::Parse(const QByteArray &value)
{
  TAuthenticationResults results;
  const QList<QByteArray> parts = statements(value);
  // The first part names the server that checked the message.
  for (qsizetype i = 1; i < parts.size(); ++i) {
    // Folded lines and tabs become single blanks here, so "spf=pass smtp.mailfrom=x" ends its
    // result at the first blank, giving spf and pass.
    const QByteArray statement = parts.at(i).simplified();
    const qsizetype equals = statement.indexOf('=');
    if (equals <= 0)
      continue;
    QByteArray method = statement.left(equals).trimmed().toLower();
    const qsizetype slash = method.indexOf('/');
    if (slash >= 0)
      method.truncate(slash);
    QByteArray result = statement.mid(equals + 1).trimmed().toLower();
    const qsizetype blank = result.indexOf(' ');
    if (blank >= 0)
      result.truncate(blank);
    results.Results.append({method.trimmed(), result});
  }
  return results;
}

bool TAuthenticationResults::Has(const QByteArray &method, const QByteArray &value) const
{
  for (const Result &result : Results)
    if (result.Method == method && result.Value == value)
      return true;
  return false;
}

QString TAuthenticationResults::Distrust() const
{
  // The order decides: dmarc=fail counts even next to dkim=pass, while dkim=pass outweighs an spf
  // failure. Without results the answer is empty.
  if (Has("dmarc", "fail"))
    return QStringLiteral("dmarc=fail");
  if (Has("dkim", "pass"))
    return {};
  if (Has("spf", "fail"))
    return QStringLiteral("spf=fail and no dkim=pass");
  if (Has("spf", "softfail"))
    return QStringLiteral("spf=softfail and no dkim=pass");
  return {};
}
