#pragma once

class TMailItem;
class TMessagesList;

// Sort order of the message list under a signed column number (|column| is the column,
// positive means ascending): -1, 0 or 1. A viewed-messages line comes first in either
// direction; columns above 9 compare everything equal.
int CompareMessages(const TMailItem *a, const TMailItem *b, int columnClicked);

// Sorts a list with CompareMessages. Texts are collated once per entry rather than once per
// comparison, so large lists sort quickly.
void SortMessages(TMessagesList &list, int columnClicked);
