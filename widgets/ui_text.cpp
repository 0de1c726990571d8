/*
 * Converts the string table's expanded texts to QString; UiLabel also passes them through
 * ToPlainText.
 */
#include "widgets/ui_text.h"

#include "resources/string_table.h"

namespace solvikar {

QString UiText(unsigned id) { return QString::fromStdString(LoadStringExpanded(id)); }

QString UiLabel(unsigned id) { return QString::fromStdString(ToPlainText(LoadStringExpanded(id))); }

}  // namespace solvikar
