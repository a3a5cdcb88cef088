#pragma once

#include <QByteArray>

#include <optional>

// Our own reading of multipart messages for the preview: the bodies of the text parts in
// order, attachments left out, transfer encodings undone. It reads the plain shapes that make
// up nearly all mail and gives the same bytes the full MIME parser would; for anything else
// it gives nothing and the caller asks the full parser.
std::optional<QByteArray> WalkMultipartText(const QByteArray &message);
