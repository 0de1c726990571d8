#pragma once
// The string table's texts as the widgets show them.

#include <QString>

#include "resources/string_ids.h"

namespace solvikar {

// The text of `id` in the current language, "####" replaced by the product name; for
// messages and menus ("&" keeps marking a menu's access key).
QString UiText(unsigned id);
// The same for a label or button: "&&" shown as "&", no access-key marks.
QString UiLabel(unsigned id);

}  // namespace solvikar
