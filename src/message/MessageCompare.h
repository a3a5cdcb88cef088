#pragma once

class TListTexts;
class TMailItem;
class TMessagesList;

// Sort order of the message list under a signed column number (|column| is the column,
// positive means ascending): -1, 0 or 1. A viewed-messages line comes first in either
// direction; columns above 9 compare everything equal.
int CompareMessages(const TMailItem *a, const TMailItem *b, int columnClicked);

// Sorts a list with CompareMessages. The collation keys of a text column come from index,
// which keeps them from then on (remade only when a text or the locale changes), so sorting
// the same entries again is quick; without an index they are made for the one sort.
void SortMessages(TMessagesList &list, int columnClicked, TListTexts *index = nullptr);
