#include "table/edit_history.h"

namespace kel {

EditHistory::EditHistory(StringGrid& grid, std::string& speedText, std::function<bool()> editorOpen)
    : history_(grid, speedText), editorOpen_(std::move(editorOpen)) {}

void EditHistory::BeginEdit() {
    if (history_.StepOpen() && !editStep_)
        return; // a command runs; what it does is its step
    history_.Begin();
    editStep_ = true;
}

void EditHistory::EndEdit(EditEnd end) {
    if (!editStep_)
        return; // closed by a command, whose step it is
    editStep_ = false;
    if (end == EditEnd::Cancelled)
        history_.Cancel();
    else
        history_.Commit();
}

void EditHistory::CommandStarts() {
    editStep_ = false;
    history_.Begin(); // an open edit's step is committed first, as a step of its own
}

void EditHistory::CommandEnded() {
    history_.Commit();
    if (editorOpen_ && editorOpen_()) {
        history_.Begin();
        editStep_ = true;
    }
}

void EditHistory::Forget() {
    history_.Clear();
}

void EditHistory::Undo() {
    editStep_ = false;
    history_.Undo();
}

void EditHistory::Redo() {
    editStep_ = false;
    history_.Redo();
}

} // namespace kel
