#include "model/grid_fields.h"

#include "model/settings_field.h"

void CopyGridEdits(const DeviceSettings& original, const DeviceSettings& edited, DeviceSettings& live)
{
    for (const FieldInfo& f : kSettingsFields) {
        if (!f.grid) continue;
        const int columns = f.scope == FieldScope::Device ? 1 : kColumnCount;
        for (int c = 0; c < columns; ++c) {
            const std::int64_t value = ReadSettingsField(edited, f.field, c);
            if (value != ReadSettingsField(original, f.field, c)) WriteSettingsField(live, f.field, c, 0, value);
        }
    }
}
