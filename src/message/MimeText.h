#pragma once

#include "message/ParsedMime.h" // the full parser these readers fall back on

#include <QByteArray>

#include <optional>

// The MIME decoder of the preview: the text of a (possibly partial) message with its transfer
// encodings undone. A single-part message gives its body; a multipart one the bodies of all its
// text parts in order, attachments left out. Nothing when the text cannot be read as a message.
std::optional<QByteArray> MimeBodyText(const QByteArray &message);

// Whether the message is one text part that MimeBodyText reads on its own (so it surely gives
// a body), found from the header block alone.
bool IsSinglePartText(const QByteArray &message);
