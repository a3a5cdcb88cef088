/*
 * Has Lists keep the search and sort texts before returning the model.
 */
#include "engine/core/TCheckEngine.h"

QAbstractItemModel *TCheckEngine::MessageModelForView()
{
  Lists.KeepSearchAndSortTexts();
  return MessageModel();
}
