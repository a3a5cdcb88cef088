// Arbitrary bytes through the in-place HTML remover: it must stay inside its buffer and never
// grow the text.
#include "message/MessagePreview.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > 1 << 20)
    return 0;
  // An exact-size heap copy, so that any access past the end is caught.
  std::vector<char> buffer(data, data + size);
  const int length = HtmlToText(buffer.data(), int(size));
  if (length < 0 || size_t(length) > size)
    std::abort();
  return 0;
}
