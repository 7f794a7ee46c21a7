/*
 * Turns the string table's UTF-8 text into a QString.
 */
#include "platform/strings.h"

#include "resources/string_table.h"

QString LoadString(int id) { return QString::fromUtf8(StringText(id)); }
