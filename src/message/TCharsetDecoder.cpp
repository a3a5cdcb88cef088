#include "message/TCharsetDecoder.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace
{

struct CharsetEntry {
  const char *iconvName;
  const char *webName;
  int codePage;
  // Lower-case names this charset is known by in mail, the web name first.
  std::initializer_list<const char *> names;
};

// The MIME names mail uses, mapped to iconv. Latin-1 and US-ASCII read as windows-1252, its
// superset, because senders label 1252 text as either all the time.
const CharsetEntry kCharsets[] = {
    {"UTF-8", "utf-8", 65001, {"utf-8", "utf8", "unicode-1-1-utf-8", "x-unicode20utf8"}},
    {"CP1252",
     "windows-1252",
     1252,
     {"windows-1252", "cp1252", "x-cp1252", "iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "l1",
      "us-ascii", "ascii", "ansi_x3.4-1968", "cp819", "ibm819"}},
    {"CP1250", "windows-1250", 1250, {"windows-1250", "cp1250", "x-cp1250"}},
    {"CP1251", "windows-1251", 1251, {"windows-1251", "cp1251", "x-cp1251"}},
    {"CP1253", "windows-1253", 1253, {"windows-1253", "cp1253"}},
    {"CP1254", "windows-1254", 1254, {"windows-1254", "cp1254"}},
    {"CP1255", "windows-1255", 1255, {"windows-1255", "cp1255"}},
    {"CP1256", "windows-1256", 1256, {"windows-1256", "cp1256"}},
    {"CP1257", "windows-1257", 1257, {"windows-1257", "cp1257"}},
    {"CP1258", "windows-1258", 1258, {"windows-1258", "cp1258"}},
    {"ISO-8859-2", "iso-8859-2", 28592, {"iso-8859-2", "iso8859-2", "iso_8859-2", "latin2", "l2"}},
    {"ISO-8859-3", "iso-8859-3", 28593, {"iso-8859-3", "iso8859-3", "latin3"}},
    {"ISO-8859-4", "iso-8859-4", 28594, {"iso-8859-4", "iso8859-4", "latin4"}},
    {"ISO-8859-5", "iso-8859-5", 28595, {"iso-8859-5", "iso8859-5", "cyrillic"}},
    {"ISO-8859-6", "iso-8859-6", 28596, {"iso-8859-6", "iso8859-6", "arabic"}},
    {"ISO-8859-7", "iso-8859-7", 28597, {"iso-8859-7", "iso8859-7", "greek"}},
    {"ISO-8859-8", "iso-8859-8", 28598, {"iso-8859-8", "iso8859-8", "iso-8859-8-i", "hebrew"}},
    {"ISO-8859-9", "iso-8859-9", 28599, {"iso-8859-9", "iso8859-9", "latin5"}},
    {"ISO-8859-10", "iso-8859-10", 28600, {"iso-8859-10", "latin6"}},
    {"ISO-8859-11", "iso-8859-11", 874, {"iso-8859-11"}},
    {"ISO-8859-13", "iso-8859-13", 28603, {"iso-8859-13", "latin7"}},
    {"ISO-8859-14", "iso-8859-14", 28604, {"iso-8859-14", "latin8"}},
    {"ISO-8859-15", "iso-8859-15", 28605, {"iso-8859-15", "iso8859-15", "latin9", "latin-9"}},
    {"ISO-8859-16", "iso-8859-16", 28606, {"iso-8859-16", "latin10"}},
    {"KOI8-R", "koi8-r", 20866, {"koi8-r", "koi8r", "koi8"}},
    {"KOI8-U", "koi8-u", 21866, {"koi8-u", "koi8u", "koi8-ru"}},
    {"CP866", "cp866", 866, {"cp866", "ibm866", "866"}},
    {"CP874", "windows-874", 874, {"windows-874", "tis-620", "cp874"}},
    {"GB18030", "gb18030", 54936, {"gb18030"}},
    // GB2312 text often holds GBK characters; GBK reads both.
    {"GBK", "gb2312", 936, {"gb2312", "gbk", "cp936", "x-gbk", "euc-cn", "chinese"}},
    {"BIG5", "big5", 950, {"big5", "big-5", "cn-big5", "x-x-big5", "cp950"}},
    {"BIG5-HKSCS", "big5-hkscs", 951, {"big5-hkscs"}},
    {"CP932",
     "shift_jis",
     932,
     {"shift_jis", "shift-jis", "sjis", "x-sjis", "ms_kanji", "cp932", "windows-31j"}},
    {"EUC-JP", "euc-jp", 51932, {"euc-jp", "x-euc-jp", "eucjp"}},
    {"ISO-2022-JP", "iso-2022-jp", 50220, {"iso-2022-jp", "csiso2022jp"}},
    {"CP949", "euc-kr", 949, {"euc-kr", "ks_c_5601-1987", "ks_c_5601", "cp949", "korean"}},
    {"ISO-2022-KR", "iso-2022-kr", 50225, {"iso-2022-kr"}},
    {"UTF-7", "utf-7", 65000, {"utf-7", "unicode-1-1-utf-7"}},
};

const CharsetEntry *FindByName(const QByteArray &name)
{
  // Compared ignoring case where the name lies: a header names a charset for nearly every
  // message, and a lower-case copy of each would cost more than the search.
  const QByteArrayView trimmed = QByteArrayView(name).trimmed();
  for (const CharsetEntry &entry : kCharsets) {
    for (const char *alias : entry.names) {
      if (qstrnicmp(trimmed.data(), trimmed.size(), alias) == 0)
        return &entry;
    }
  }
  return nullptr;
}

// A name of the table as a byte array without a copy: the table lives as long as the program.
QByteArray TableName(const char *name)
{
  return QByteArray::fromRawData(name, qsizetype(std::strlen(name)));
}

const CharsetEntry *FindByCodePage(int number)
{
  for (const CharsetEntry &entry : kCharsets) {
    if (entry.codePage == number)
      return &entry;
  }
  return nullptr;
}

// Single-byte charsets whose first 128 codes are ASCII: a text in one of them that has no byte
// above 127 reads as itself.
bool IsAsciiSuperset(int codePage)
{
  return (codePage >= 1250 && codePage <= 1258) || (codePage >= 28591 && codePage <= 28606) ||
         codePage == 874 || codePage == 866 || codePage == 20866 || codePage == 21866;
}

bool IsAscii(const QByteArray &bytes)
{
  const char *data = bytes.constData();
  const qsizetype size = bytes.size();
  qsizetype i = 0;
  for (; i + 8 <= size; i += 8) {
    quint64 word;
    std::memcpy(&word, data + i, sizeof word);
    if (word & 0x8080808080808080ULL)
      return false;
  }
  for (; i < size; ++i) {
    if (static_cast<unsigned char>(data[i]) > 0x7F)
      return false;
  }
  return true;
}

iconv_t OpenToUtf8(const QByteArray &iconvName)
{
  return iconv_open("UTF-8", iconvName.constData());
}

bool IsIconvName(const QByteArray &name)
{
  // Names with "//" would pass options to iconv; mail has no business doing that.
  if (name.isEmpty() || name.contains('/') || name.size() > 64)
    return false;
  const iconv_t converter = OpenToUtf8(name);
  if (converter == iconv_t(-1))
    return false;
  iconv_close(converter);
  return true;
}

} // namespace

TCharsetDecoder::TCharsetDecoder(const QByteArray &charset)
{
  SetCodePage(65001);
  SetCharset(charset);
}

TCharsetDecoder::~TCharsetDecoder()
{
  for (void *converter : std::as_const(m_converters)) {
    if (converter != nullptr)
      iconv_close(static_cast<iconv_t>(converter));
  }
}

void *TCharsetDecoder::Converter(const QByteArray &iconvName)
{
  const auto found = m_converters.constFind(iconvName);
  if (found != m_converters.constEnd())
    return found.value();
  const iconv_t converter = OpenToUtf8(iconvName);
  void *result = converter == iconv_t(-1) ? nullptr : converter;
  // Mail may name any number of made-up charsets: remember only so many failures. Names iconv
  // knows are few, so every open converter is kept.
  if (result != nullptr || m_converters.size() < 256)
    m_converters.insert(iconvName, result);
  return result;
}

bool TCharsetDecoder::SetCharset(const QByteArray &name)
{
  if (!m_webName.isEmpty() && name == m_webName)
    return true;
  if (const CharsetEntry *entry = FindByName(name))
    return MakeCurrent(TableName(entry->iconvName), TableName(entry->webName), entry->codePage);
  // Other names iconv knows, under their own name and without a code page.
  const QByteArray trimmed = name.trimmed();
  if (trimmed.isEmpty() || trimmed.contains('/') || trimmed.size() > 64)
    return false; // "//" would pass options to iconv
  return MakeCurrent(trimmed, trimmed.toLower(), 0);
}

bool TCharsetDecoder::SetCodePage(int number)
{
  if (number == m_codePage && m_converter != nullptr)
    return true;
  if (const CharsetEntry *entry = FindByCodePage(number))
    return MakeCurrent(TableName(entry->iconvName), TableName(entry->webName), entry->codePage);
  return false;
}

bool TCharsetDecoder::Restore(const TState &state)
{
  if (state.IconvName == m_iconvName && state.WebName == m_webName &&
      state.CodePage == m_codePage && m_converter != nullptr)
    return true;
  return MakeCurrent(state.IconvName, state.WebName, state.CodePage);
}

bool TCharsetDecoder::IsKnownCharset(const QByteArray &name)
{
  return FindByName(name) != nullptr || IsIconvName(name.trimmed());
}

bool TCharsetDecoder::MakeCurrent(const QByteArray &iconvName, const QByteArray &webName,
                                  int codePage)
{
  void *converter = Converter(iconvName);
  if (converter == nullptr)
    return false;
  m_converter = converter;
  m_iconvName = iconvName;
  m_webName = webName;
  m_codePage = codePage;
  return true;
}

QString TCharsetDecoder::Decode(const QByteArray &bytes) const
{
  if (bytes.isEmpty())
    return QString();
  if (m_codePage == 65001 || m_converter == nullptr)
    return QString::fromUtf8(bytes);
  return QString::fromUtf8(DecodeToUtf8(bytes));
}

QByteArray TCharsetDecoder::DecodeToUtf8(const QByteArray &bytes) const
{
  if (bytes.isEmpty())
    return QByteArray();
  if (m_codePage == 65001 || m_converter == nullptr)
    return QString::fromUtf8(bytes).toUtf8(); // invalid sequences become U+FFFD
  if (IsAsciiSuperset(m_codePage) && IsAscii(bytes))
    return bytes; // what iconv would give, without the trip
  const iconv_t converter = static_cast<iconv_t>(m_converter);
  iconv(converter, nullptr, nullptr, nullptr, nullptr); // fresh shift state

  QByteArray output;
  char buffer[4096];
  char *in = const_cast<char *>(bytes.constData());
  size_t inLeft = size_t(bytes.size());
  while (inLeft > 0) {
    char *out = buffer;
    size_t outLeft = sizeof buffer;
    const size_t done = iconv(converter, &in, &inLeft, &out, &outLeft);
    output.append(buffer, qsizetype(out - buffer));
    if (done != size_t(-1))
      continue;
    if (errno == E2BIG)
      continue;
    // An invalid or cut-off sequence: one replacement character, then go on after its byte.
    output.append("\xEF\xBF\xBD");
    ++in;
    --inLeft;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
  }
  char *out = buffer;
  size_t outLeft = sizeof buffer;
  iconv(converter, nullptr, nullptr, &out, &outLeft); // flush a pending shift sequence
  output.append(buffer, qsizetype(out - buffer));
  return output;
}
