#pragma once
// String table access for the widgets.

#include <QString>

// The text of string id, empty when there is none.
QString LoadString(int id);
