#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Packs bytes in the payload's LZHUF format: LZSS copies over a 4096-byte ring that starts
// with blanks, coded with the adaptive Huffman model the installer decodes with. The output
// carries no length; the payload's entry header holds it.
QByteArray LzhufEncode(QByteArrayView data);
