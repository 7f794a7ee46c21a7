#pragma once
// The history of a person's edits to the settings record, for undo and redo.
// A step keeps only the values it changed, each with its value before and
// after, so that taking it back restores those values field for field and
// leaves alone what else changed since (the unit's values from a read are
// not edits and never become steps). Beside the record a step may carry the
// measured response and the file the record belongs to, for a file load.
//
// The history is bounded: at most kMaxSteps steps, each of at most every
// value of the record once, so its memory stays within a few megabytes.

#include "model/device_settings.h"
#include "model/settings_diff.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct EditStep {
    std::string what;         // names the change in the menu: "Undo <what>"
    int column = 0;           // the column shown when it was made
    int bandBefore = 0;       // the EQ band selected before it
    int bandAfter = 0;        // and after it
    std::uint32_t marks = 0;  // the owner's own flags
    std::vector<FieldChange> changes;
    // The file the record belonged to before and after (the file system's
    // bytes; empty for none); they differ only for a load.
    std::string fileBefore, fileAfter;
    // The measured response before and after, both empty when the step
    // left it alone.
    std::vector<float> responseBefore, responseAfter;

    bool ChangesNothing() const
    {
        return changes.empty() && fileBefore == fileAfter && responseBefore == responseAfter;
    }
};

class EditHistory {
public:
    static constexpr std::size_t kMaxSteps = 256;

    // Adds a step that is to be undone as one and forgets what could be
    // redone. A step that changes nothing is not kept, and what could be
    // redone stays so (a dialog looked at and left unchanged). A step whose
    // merge key is not empty and equal to the open step's joins that step (the
    // keystrokes of one typing, the clicks of one spin gesture, the moves of
    // one drag) until CloseMerge; joined steps that cancel out vanish.
    void Record(EditStep step, std::string_view mergeKey = {});
    // The open step takes nothing more.
    void CloseMerge() { openKey.clear(); }

    bool CanUndo() const { return !undo.empty(); }
    bool CanRedo() const { return !redo.empty(); }
    const EditStep* NextUndo() const { return undo.empty() ? nullptr : &undo.back(); }
    const EditStep* NextRedo() const { return redo.empty() ? nullptr : &redo.back(); }
    std::size_t UndoCount() const { return undo.size(); }
    std::size_t RedoCount() const { return redo.size(); }

    // Takes the last step back: its values get their before values. The
    // measured response goes back only if it is still what the step left (a
    // measurement since is the unit's, not an edit). Returns the step, now
    // the next to redo, or nullptr when there is none. response may be
    // empty when the caller has none.
    const EditStep* Undo(DeviceSettings& s, std::span<float> response);
    // The reverse of Undo for the last step undone.
    const EditStep* Redo(DeviceSettings& s, std::span<float> response);

    // The unit reported values: what was undone cannot be redone over them.
    void ClearRedo() { redo.clear(); }

private:
    std::deque<EditStep> undo;
    std::deque<EditStep> redo;
    std::string openKey;
};
