#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// The one shared converter from a named MIME charset into text. It remembers the last charset
// it recognised: a name it does not know leaves the previous charset in force, which is what
// mail with a misspelt charset after a good one needs. Conversion is done by iconv.
class TCharsetDecoder
{
public:
  // Starts with the system's own charset (UTF-8), then takes charset when it is known.
  explicit TCharsetDecoder(const QByteArray &charset = QByteArray());
  ~TCharsetDecoder();
  TCharsetDecoder(const TCharsetDecoder &) = delete;
  TCharsetDecoder &operator=(const TCharsetDecoder &) = delete;

  // Makes the named charset current when it is known; otherwise changes nothing.
  // Returns whether the name was recognised (or already current).
  bool SetCharset(const QByteArray &name);
  // Makes a Windows code page number current (65001 is UTF-8); unknown numbers change nothing.
  bool SetCodePage(int number);
  // The current Windows code page number; 0 for a charset that has none.
  int CodePage() const { return m_codePage; }
  // The canonical name of the current charset ("utf-8", "koi8-r", ...).
  QByteArray WebName() const { return m_webName; }

  // Converts bytes in the current charset into text. Bytes that are not valid in the charset
  // become U+FFFD.
  QString Decode(const QByteArray &bytes) const;
  // The same as UTF-8 bytes, for callers that go on working on bytes.
  QByteArray DecodeToUtf8(const QByteArray &bytes) const;

  // Whether iconv can read the charset (after our alias mapping).
  static bool IsKnownCharset(const QByteArray &name);

  // The current charset, to be made current again later, in this decoder or another one.
  struct TState {
    QByteArray IconvName;
    QByteArray WebName;
    int CodePage = 0;
  };
  TState State() const { return {m_iconvName, m_webName, m_codePage}; }
  // Makes a state current; returns false (and changes nothing) when iconv cannot open it.
  bool Restore(const TState &state);

private:
  bool MakeCurrent(const QByteArray &iconvName, const QByteArray &webName, int codePage);
  // The converter from iconvName to UTF-8, opened once and kept: opening one loads a
  // conversion module, far dearer than any conversion. Null when iconv does not know the name.
  void *Converter(const QByteArray &iconvName);

  QHash<QByteArray, void *> m_converters; // iconv_t by iconv name; null for unknown names
  void *m_converter = nullptr;            // the current one
  QByteArray m_iconvName;
  QByteArray m_webName;
  int m_codePage = 0;
};
