#pragma once
// EditHistory: the one owner of the table's undo steps. It decides which changes make one step
// (a cell edit, a command) and where the history starts, over a TableHistory. No Qt.
//
// Every call only updates the table, the speed text and the history; to bring the changes to the
// display (the cells, the speed field, the undo and redo actions), make the call inside the
// window's Run(), which shows them afterwards.

#include "table/history.h"

#include <functional>
#include <string>
#include <utility>

namespace kel {

class EditHistory {
  public:
    enum class EditEnd { Committed, Cancelled };

    // editorOpen says whether the cell editor is open now; it is asked when a command ends. Null:
    // the editor never outlives a command.
    EditHistory(StringGrid& grid, std::string& speedText, std::function<bool()> editorOpen = {});

    // The cell editor opens: what it writes is one step until EndEdit. An editor that opens
    // while a command runs belongs to the command's step.
    void BeginEdit();
    // The cell editor closed. Committed keeps its step; Cancelled gives the cells back the texts
    // they had when the edit began, and is no step. An edit a command closed is the command's.
    void EndEdit(EditEnd end);

    // Runs command as one step, kept however the command ends; a failure goes on to the caller.
    // An edit open when it starts is a step of its own first; when the editor is still open
    // afterwards, the edit goes on as a new step, so that Esc gives back the text the command
    // left.
    template <typename Command> void RunCommand(Command&& command) {
        CommandStarts();
        const CommandEnd end{*this};
        std::forward<Command>(command)();
    }

    // Runs command (the restore at start) outside any step; however it ends, the table it leaves
    // is as far back as undo goes.
    template <typename Command> void RunAsStart(Command&& command) {
        const Forgetting forgetting{*this};
        std::forward<Command>(command)();
    }
    // Forgets every step: undo goes back no further than the table as it is now.
    void Forget();

    bool CanUndo() const { return history_.CanUndo(); }
    bool CanRedo() const { return history_.CanRedo(); }
    // An open edit's step is closed first (its text as the cells hold it).
    void Undo();
    void Redo();

    const TableHistory& Steps() const { return history_; }
    // Told of each change a finished step makes: see TableHistory::SetStepListener.
    void SetStepListener(std::function<void(std::string_view record)> listener) {
        history_.SetStepListener(std::move(listener));
    }

  private:
    struct CommandEnd {
        EditHistory& owner;
        ~CommandEnd() { owner.CommandEnded(); }
    };
    struct Forgetting {
        EditHistory& owner;
        ~Forgetting() { owner.Forget(); }
    };
    void CommandStarts();
    void CommandEnded();

    TableHistory history_;
    std::function<bool()> editorOpen_;
    bool editStep_ = false; // the open step is a cell edit's
};

} // namespace kel
