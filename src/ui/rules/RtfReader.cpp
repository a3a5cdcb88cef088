/*
 * Turns RTF bytes into formatted text in a QTextDocument in one forward pass. Run sends plain
 * bytes to text, which gathers them in m_pending, and backslashes to controlWord, which hands a
 * word and its number to apply and a single symbol to controlSymbol. A stack of group states
 * carries the format into nested groups and restores the outer one at the closing brace. Pending
 * text takes the format in force when it is flushed, so flush must come before a format change, a
 * new paragraph or the end of a group.
 */
#include "ui/rules/RtfReader.h"

#include <QTextCursor>
#include <QTextDocument>

#include <cctype>
#include <functional>
#include <vector>

namespace
{

struct TGroupState {
  QTextCharFormat Format;
  int FallbackCount = 1; // \ucN: characters that follow each \uN for older readers
  bool Skip = false;
};

class TRtfParser
{
public:
  TRtfParser(const QByteArray &rtf, QTextDocument &document)
      : m_rtf(rtf), m_cursor(&document), m_states(1)
  {
  }

  void Run()
  {
    while (m_at < m_rtf.size()) {
      const char c = m_rtf.at(m_at++);
      switch (c) {
      case '{':
        // The copy has the same format as the outer group, so pending text needs no flush here.
        m_states.push_back(m_states.back());
        m_groupStart = true;
        continue;
      case '}':
        flush();
        // The bottom state is never popped, which keeps state() valid even after a surplus closing
        // brace.
        if (m_states.size() > 1)
          m_states.pop_back();
        break;
      case '\\':
        controlWord();
        break;
      case '\r':
      case '\n':
        break;
      default:
        text(QChar(uchar(c)));
        break;
      }
      m_groupStart = false;
    }
    flush();
  }

private:
  TGroupState &state() { return m_states.back(); }

  void text(QChar c)
  {
    if (!state().Skip)
      m_pending += c;
  }

  void flush()
  {
    if (m_pending.isEmpty())
      return;
    m_cursor.insertText(m_pending, state().Format);
    m_pending.clear();
  }

  void setFormat(const std::function<void(QTextCharFormat &)> &change)
  {
    flush();
    change(state().Format);
  }

  // A group that holds no text for the reader: the font table and other destinations.
  void skipGroup()
  {
    // Run has already consumed the opening brace, hence 1. The closing brace is consumed here, so
    // the group's state must be popped here too.
    int depth = 1;
    while (m_at < m_rtf.size() && depth > 0) {
      const char c = m_rtf.at(m_at++);
      if (c == '\\')
        ++m_at;
      else if (c == '{')
        ++depth;
      else if (c == '}')
        --depth;
    }
    if (m_states.size() > 1)
      m_states.pop_back();
  }

  void controlWord()
  {
    if (m_at >= m_rtf.size())
      return;
    const char first = m_rtf.at(m_at);
    if (!std::isalpha(uchar(first))) {
      ++m_at;
      controlSymbol(first);
      return;
    }
    const qsizetype wordStart = m_at;
    while (m_at < m_rtf.size() && std::isalpha(uchar(m_rtf.at(m_at))))
      ++m_at;
    const QByteArray word = m_rtf.mid(wordStart, m_at - wordStart);
    const qsizetype numberStart = m_at;
    if (m_at < m_rtf.size() && m_rtf.at(m_at) == '-')
      ++m_at;
    while (m_at < m_rtf.size() && std::isdigit(uchar(m_rtf.at(m_at))))
      ++m_at;
    const QByteArray digits = m_rtf.mid(numberStart, m_at - numberStart);
    // In \b0 the number is 0 and turns bold off; \b alone has no number and turns it on.
    const bool hasNumber = !digits.isEmpty() && digits != "-";
    const int number = hasNumber ? digits.toInt() : 0;
    if (m_at < m_rtf.size() && m_rtf.at(m_at) == ' ')
      ++m_at;
    apply(word, hasNumber, number);
  }

  void controlSymbol(char symbol)
  {
    switch (symbol) {
    case '\'':
      if (m_at + 2 <= m_rtf.size()) {
        bool ok = false;
        // For \'e9 the code is 233, used directly as the character U+00E9.
        const int code = m_rtf.mid(m_at, 2).toInt(&ok, 16);
        m_at += 2;
        if (ok)
          text(QChar(code));
      }
      break;
    case '*':
      if (m_groupStart)
        skipGroup();
      break;
    case '~':
      text(QChar(0xA0));
      break;
    case '{':
    case '}':
    case '\\':
      text(QChar(uchar(symbol)));
      break;
    default:
      break;
    }
  }

  void skipFallback()
  {
    for (int i = 0; i < state().FallbackCount && m_at < m_rtf.size(); ++i) {
      const char c = m_rtf.at(m_at);
      // A brace ends the fallback early and is left for Run, which must see it to keep the state
      // stack in step.
      if (c == '{' || c == '}')
        return;
      // An escape such as \'3f takes four bytes but counts as one fallback character.
      if (c == '\\' && m_at + 1 < m_rtf.size() && m_rtf.at(m_at + 1) == '\'')
        m_at += 4;
      else
        ++m_at;
    }
  }

  void apply(const QByteArray &word, bool hasNumber, int number)
  {
    if (m_groupStart &&
        (word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info")) {
      skipGroup();
      return;
    }
    const bool on = !hasNumber || number != 0;
    if (word == "par") {
      flush();
      if (!state().Skip)
        m_cursor.insertBlock();
    } else if (word == "line") {
      text(QChar::LineSeparator);
    } else if (word == "tab") {
      text(u'\t');
    } else if (word == "u") {
      text(QChar(char16_t(number < 0 ? number + 65536 : number)));
      skipFallback();
    } else if (word == "uc") {
      state().FallbackCount = qMax(0, number);
    } else if (word == "b") {
      setFormat([on](QTextCharFormat &f) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); });
    } else if (word == "i") {
      setFormat([on](QTextCharFormat &f) { f.setFontItalic(on); });
    } else if (word == "ul") {
      setFormat([on](QTextCharFormat &f) { f.setFontUnderline(on); });
    } else if (word == "ulnone") {
      setFormat([](QTextCharFormat &f) { f.setFontUnderline(false); });
    } else if (word == "plain") {
      setFormat([](QTextCharFormat &f) { f = QTextCharFormat(); });
    }
  }

  const QByteArray &m_rtf;
  qsizetype m_at = 0;
  QTextCursor m_cursor;
  std::vector<TGroupState> m_states;
  QString m_pending;
  bool m_groupStart = false;
};

} // namespace

void ReadRtf(const QByteArray &rtf, QTextDocument &document)
{
  // The parser only inserts, so earlier content has to go first.
  document.clear();
  TRtfParser(rtf, document).Run();
}
