// What a map keeps up to date about its whole object list, so that no frame and no
// click passes over every object: the tallest roof (how far a raised building may
// lean out of its base) and the notes (the only objects a drawing pass takes from
// beyond its window).
//
// The map's edits tell it what they change, before or after the list changes as
// each call says. A list whose count differs from what it was told is counted again
// on the next question, and so is the tallest roof once the tallest building may
// have gone; a deleted note renumbers those above it.
#pragma once

#include "map/object_model.h"

#include <cstdint>
#include <vector>

// How high the roof of obj rises: a building's height, or a group's tallest member's.
double RoofHeight(const TZEVMapObjectMem& obj);

class TListSummary {
public:
    // Counted again at the next question (a clear, a reload, a repair, a reorder).
    void Invalidate() { counted_ = false; }
    // After a load: the notes the reader found (ascending) and the tallest roof
    // (negative when not known yet).
    void Loaded(const TZevMapList& list, std::vector<int32_t> notes, double tallest);

    double TallestRoof(const TZevMapList& list);
    // Ascending.
    const std::vector<int32_t>& Notes(const TZevMapList& list);

    // After object index was appended.
    void Appended(const TZevMapList& list, int32_t index);
    // Before object index is replaced by obj.
    void Replacing(const TZevMapList& list, int32_t index, const TZEVMapObjectMem& obj);
    // Before object index is deleted (those above it move down by one).
    void Deleting(const TZevMapList& list, int32_t index);

    // The passes over the whole list it made so far.
    uint64_t Passes() const { return passes_; }

private:
    bool fits(const TZevMapList& list) const { return counted_ && count_ == list.size(); }
    void count(const TZevMapList& list);
    void raise(double height);
    void lower(double height);

    bool counted_ = false;
    size_t count_ = 0;
    double tallest_ = 0;
    bool tallestGone_ = false; // the tallest may have been deleted or lowered
    std::vector<int32_t> notes_;
    uint64_t passes_ = 0;
};
