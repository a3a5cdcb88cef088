#pragma once

#include <QByteArray>

#include <optional>

// The full MIME parser (GMime), for the messages our own readers of the common shapes leave
// alone: the text of the message's text parts with their transfer encodings undone,
// attachments left out. Nothing when the text cannot be read as a message.
std::optional<QByteArray> ParsedMimeBodyText(const QByteArray &message);
