#include "model/edit_history.h"

#include <algorithm>

namespace {

bool SamePlace(const FieldChange& a, const FieldChange& b) { return a.place == b.place; }

void RestoreResponse(std::span<float> response, const std::vector<float>& from, const std::vector<float>& to)
{
    if (from.empty() || to.size() != response.size()) return;
    // Only while it still shows what the step left.
    if (!std::equal(response.begin(), response.end(), from.begin(), from.end())) return;
    std::copy(to.begin(), to.end(), response.begin());
}

}  // namespace

void EditHistory::Record(EditStep step, std::string_view mergeKey)
{
    if (!mergeKey.empty() && mergeKey == openKey && !undo.empty()) {
        // Joining the open step: what could be redone went when it opened.
        EditStep& open = undo.back();
        for (const FieldChange& change : step.changes) {
            auto same = std::find_if(open.changes.begin(), open.changes.end(),
                                     [&](const FieldChange& c) { return SamePlace(c, change); });
            if (same != open.changes.end())
                same->after = change.after;
            else
                open.changes.push_back(change);
        }
        std::erase_if(open.changes, [](const FieldChange& c) { return c.before == c.after; });
        open.fileAfter = step.fileAfter;
        open.bandAfter = step.bandAfter;
        if (!step.responseAfter.empty()) {
            if (open.responseBefore.empty()) open.responseBefore = std::move(step.responseBefore);
            open.responseAfter = std::move(step.responseAfter);
        }
        if (open.ChangesNothing()) {
            // Back where the gesture began: nothing to undo. What follows
            // starts a step of its own.
            undo.pop_back();
            openKey.clear();
        }
        return;
    }
    openKey = std::string(mergeKey);
    if (step.ChangesNothing()) {
        // Nothing new to join either: a later change with this key starts
        // the step. What could be redone still can: nothing was changed
        // that it would be redone over.
        openKey.clear();
        return;
    }
    redo.clear();
    undo.push_back(std::move(step));
    if (undo.size() > kMaxSteps) undo.pop_front();
}

const EditStep* EditHistory::Undo(DeviceSettings& s, std::span<float> response)
{
    CloseMerge();
    if (undo.empty()) return nullptr;
    redo.push_back(std::move(undo.back()));
    undo.pop_back();
    const EditStep& step = redo.back();
    ApplyChanges(s, step.changes, false);
    RestoreResponse(response, step.responseAfter, step.responseBefore);
    return &step;
}

const EditStep* EditHistory::Redo(DeviceSettings& s, std::span<float> response)
{
    CloseMerge();
    if (redo.empty()) return nullptr;
    undo.push_back(std::move(redo.back()));
    redo.pop_back();
    const EditStep& step = undo.back();
    ApplyChanges(s, step.changes, true);
    RestoreResponse(response, step.responseBefore, step.responseAfter);
    return &step;
}
