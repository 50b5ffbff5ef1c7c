// TMapEditor: the editor companions of one map, its graph, its callout hints and
// the note and text dialogs. Attach makes them and hands them to the map, which
// owns them from then on and deletes them as it goes away.
#pragma once

#include "map/map_companions.h"

#include <memory>

class TCartorix;
class TZevGraph;
class TZevHint;
class TZevTextForm;
class TZevZametForm;

class TMapEditor final : public TMapCompanion {
    // First, so that Graph and MapHint below are made from them.
    std::unique_ptr<TZevGraph> graph_;
    std::unique_ptr<TZevHint> mapHint_;

public:
    // The map's companions: the ones attached before, else new ones.
    static TMapEditor& Attach(TCartorix& Map);
    ~TMapEditor() override;
    TMapEditor(const TMapEditor&) = delete;
    TMapEditor& operator=(const TMapEditor&) = delete;

    // Drawn on every paint (nothing shows while they are empty and hidden).
    TZevGraph* const Graph;
    TZevHint* const MapHint;
    // The note and text dialogs (made on first use, children of the map).
    TZevZametForm& ZametForm();
    TZevTextForm& TextForm();

    void DrawUnderMeasure(QImage& Overlay) override;
    void DrawOnTop(QImage& Overlay) override;
    void GraphItemClick(const QString& Name) override;
    // An existing text (note) under the pixel opens in its dialog, else a new one
    // is made there. Nothing happens without mpEdit.
    void TextToolPress(int X, int Y) override;
    void NoteToolPress(int X, int Y) override;

private:
    explicit TMapEditor(TCartorix& Map);

    TCartorix& map_;
    TZevZametForm* zametForm_ = nullptr;
    TZevTextForm* textForm_ = nullptr;
};
