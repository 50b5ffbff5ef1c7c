// TCartorix: the undo history. Entries are snapshots taken before (or, for an
// append, after) a change; nothing in the program applies them.
#include "map/cartorix.h"

#include <algorithm>

void TCartorix::RecordUndo(int Index, int Kind) {
    if (!UndoArmed || Index < 0 || size_t(Index) >= Objects().size()) return;
    PushUndoOne(Index, Kind);
    DoUndoAction();
    UndoArmed = false;
}

void TCartorix::RecordUndoMany(const std::vector<int32_t>& Indices, int Kind) {
    if (!UndoArmed) return;
    PushUndo(Indices, Kind);
    DoUndoAction();
    UndoArmed = false;
}

void TCartorix::PushUndo(const std::vector<int32_t>& Indices, int Kind) {
    const int levels = options_->UndoLevels;
    if (levels <= 0) {
        ClearUndo();
        return;
    }
    if (int(UndoStack.size()) >= levels) {
        const size_t drop = UndoStack.size() - size_t(levels) + 1;
        UndoStack.erase(UndoStack.begin(), UndoStack.begin() + ptrdiff_t(drop));
    }
    TOperationUndo entry;
    entry.Kind = Kind;
    entry.Indices = Indices;
    const TZevMapList& list = Objects();
    for (int32_t i : Indices) {
        TZEVMapObjectMem copy;
        // An index the list no longer holds keeps its place with an empty record.
        if (i >= 0 && size_t(i) < list.size()) CopyObject(list[size_t(i)], copy);
        entry.Objects.push_back(std::move(copy));
    }
    UndoStack.push_back(std::move(entry));
}

void TCartorix::PushUndoOne(int Index, int Kind) { PushUndo({Index}, Kind); }

void TCartorix::ClearUndo() {
    UndoStack.clear();
    if (OnUndoAction && !destroying_) OnUndoAction(false);
}

void TCartorix::FreeUndoEntry(int i) {
    if (i < 0 || size_t(i) >= UndoStack.size()) return;
    UndoStack[size_t(i)].Objects.clear();
    UndoStack[size_t(i)].Indices.clear();
}

void TCartorix::DoUndoAction() {
    if (OnUndoAction) OnUndoAction(!UndoStack.empty());
}
