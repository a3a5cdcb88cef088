#pragma once

class TCondition;

// Puts a condition's keyword lines in order: sorted by the locale's case-insensitive
// comparison (duplicates kept), joined by CR LF, with no line break at the end.
void NormalizeKeywords(TCondition &condition);
