#pragma once

#include "app/Settings.h"
#include "intl/LanguageFile.h"
#include "intl/MessageStrings.h"
#include "platform/Registry.h"

// Back to the built-in English texts with no language file loaded and no settings stored, as
// at the first start; each language test starts and ends so.
inline void ForgetLanguage()
{
  LanguageState() = TLanguageState();
  MessageStrings().fillFromDefaults();
  Settings().CurrentLanguage.clear();
  Registry registry;
  registry.remove(QString());
  registry.sync();
}
