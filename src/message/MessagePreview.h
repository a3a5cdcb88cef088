#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class TCharsetDecoder;
class TMailItem;

// Display modes of the preview ("DecodeText"): keys F7 to F10.
enum TDecodeMode : int {
  decodeRemoveHtml = 0, // decode and remove HTML tags
  decodeText = 1,       // decode only
  decodeRaw = 2,        // the body as received
  decodeWithHeaders = 3 // the whole text as received
};

// MIME-decodes a partial message, converts its charset and applies the mode. forPane false
// gives the text of the preview column; true gives the framed text of the preview pane.
QString DecodeMessageText(const TMailItem &entry, const QByteArray &text, bool forPane, int mode,
                          TCharsetDecoder &decoder);

// The text of the "Text Preview" column: the list text of DecodeMessageText on one line, every
// CR and LF a blank.
QString ListPreviewText(const QByteArray &text, int mode, TCharsetDecoder &decoder);
// The same text in UTF-8, made without a trip through QString.
QByteArray ListPreviewUtf8(const QByteArray &text, int mode, TCharsetDecoder &decoder);
// The text of such UTF-8 bytes. A byte order mark that trimming left at the start stays a
// character of the text, as it was before; QString::fromUtf8 would drop it.
QString PreviewFromUtf8(QByteArrayView utf8);
// Leaves the decoder in the charset that making that text would leave it in, without making
// it: the decoder is shared by the messages of a check in the order they arrive.
void TakeListPreviewCharset(const QByteArray &text, TCharsetDecoder &decoder);

// In-place HTML-to-text conversion of buffer[0, length); returns the new length. The output
// never grows past the input.
int HtmlToText(char *buffer, int length);
QByteArray HtmlToText(const QByteArray &html);

// Turns the line markers left by the HTML removal back into line breaks and folds runs of
// blank lines, on the UTF-8 bytes the HTML removal gives (markers and folds are ASCII).
QByteArray RestoreLineMarkers(QByteArray text);

// What the preview pane shows for a selected entry, or nothing when the pane should stay as it
// is (a viewed-messages line). nextLines is the "NextLines" setting.
std::optional<QString> PreviewPaneText(const TMailItem &entry, int mode, int nextLines,
                                       TCharsetDecoder &decoder);
