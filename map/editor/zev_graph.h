// TZevGraph: a graph of vertices and edges drawn over a map (the map owns one as
// its Graph). Positions and edge points are world units; sizes are pixels.
//
// A vertex lists the ids of its edges; an edge names its start and end vertex by
// id (-1: an open end). The links are kept by id, so deleting an item never leaves
// a dangling reference: an edge of a deleted vertex keeps an open end.
#pragma once

#include "map/object_model.h"
#include "platform/canvas.h"

#include <QImage>

#include <cstdint>
#include <vector>

class TCartorix;

struct TZevVertex {
    int32_t ID = -1; // negative: the graph's next id when added
    float X = 0;
    float Y = 0;
    double Value1 = 0; // kept as given
    double Value2 = 0;
    std::vector<int32_t> Edges; // ids of its edges
    double Number = 0;          // written at the vertex with ShowLength
};

struct TZevEdge {
    int32_t ID = -1; // negative: the graph's next id when added
    double Value1 = 0; // kept as given
    double Value2 = 0;
    int32_t StartVertex = -1;
    int32_t EndVertex = -1;
    std::vector<TMapPoint> Points;
    // Computed by UpdateEdgeGeometry.
    double Length = 0;
    TMapExtents Box;
};

// A list of items searched by id: linearly, or by binary search once marked sorted.
template <class T> class TGraphList {
public:
    int Count() const { return int(items_.size()); }
    bool Sorted = false;
    int IndexOfId(int32_t id) const;
    T& operator[](int i) { return items_[size_t(i)]; }
    const T& operator[](int i) const { return items_[size_t(i)]; }
    std::vector<T>& Items() { return items_; }
    const std::vector<T>& Items() const { return items_; }

private:
    std::vector<T> items_;
};

class TVertexList : public TGraphList<TZevVertex> {
public:
    // False and nothing written for an index outside the list.
    bool GetVertex(int Index, TZevVertex& Vertex) const;
    void SetVertex(int Index, const TZevVertex& Vertex);
};

using TEdgeList = TGraphList<TZevEdge>;

class TZevGraph {
public:
    explicit TZevGraph(TCartorix* map) : map_(map) {}
    ~TZevGraph() { Clear(); }
    TZevGraph(const TZevGraph&) = delete;
    TZevGraph& operator=(const TZevGraph&) = delete;

    TVertexList Vertices;
    TEdgeList Edges;
    std::vector<int32_t> Path; // edge ids
    int CurrentVertex = -1;    // index
    int CurrentEdge = -1;      // index
    int CurrentPoint = -1;     // index into the current edge's points
    int32_t NextId = 0;

    // The new vertex becomes current; returns its index.
    int AddVertex(const TZevVertex& Vertex);
    // The new edge becomes current; returns its index.
    int AddEdge(const TZevEdge& Edge);
    void DeleteVertex(int Index);
    void DeleteEdge(int Index);
    void Clear();

    // Hit tests from the last item to the first; a hit becomes current. Radius is
    // in world units; a negative one means VertexSize pixels.
    int FindVertexAt(float Radius, float X, float Y);
    int FindEdgeAt(float X, float Y);
    // Sets CurrentPoint to the first point of edge Index under (X, Y).
    bool FindEdgePointAt(int Index, float X, float Y);
    // Each end of edge Index takes the vertex within Radius (world units) of it, or none.
    void SnapEdgeEnds(int Index, float Radius);
    // The edges ending at vertex Index follow it there.
    void FollowVertex(int Index);
    static void UpdateEdgeGeometry(TZevEdge& Edge);

    // Draws onto an image of the map's size (the map's overlay).
    void DrawGraph(QImage& Bitmap);

    // Properties: each setter stores and repaints the map.
    const plat::TBrush& VertexBrush() const { return vertexBrush_; }
    void SetVertexBrush(const plat::TBrush& value);
    const plat::TPen& VertexPen() const { return vertexPen_; }
    void SetVertexPen(const plat::TPen& value);
    int VertexSize() const { return vertexSize_; }
    void SetVertexSize(int value);
    int SizePoint() const { return sizePoint_; }
    void SetSizePoint(int value);
    const plat::TPen& EdgePen() const { return edgePen_; }
    void SetEdgePen(const plat::TPen& value);
    bool VisibleVertex() const { return visibleVertex_; }
    void SetVisibleVertex(bool value);
    bool VisibleEdge() const { return visibleEdge_; }
    void SetVisibleEdge(bool value);
    bool VisiblePath() const { return visiblePath_; }
    void SetVisiblePath(bool value);
    bool ShowLength() const { return showLength_; }
    void SetShowLength(bool value);

    TCartorix* Map() const { return map_; }

private:
    void changed();
    void unlinkEdgeFromVertex(int32_t vertexId, int32_t edgeId);
    void linkEdgeToVertex(int32_t vertexId, int32_t edgeId);
    enum class TEdgeLook { Plain, Current, LineOnly };
    void drawEdge(plat::Canvas& canvas, const TZevEdge& edge, int extraWidth, TEdgeLook look);
    void drawVertex(plat::Canvas& canvas, const TZevVertex& vertex, bool current);

    TCartorix* map_;
    plat::TBrush vertexBrush_{plat::clRed, plat::bsSolid, {}};
    plat::TPen vertexPen_{plat::clWhite};
    int vertexSize_ = 5;
    int sizePoint_ = 3;
    plat::TPen edgePen_{plat::clBlue};
    bool visibleVertex_ = false;
    bool visibleEdge_ = false;
    bool visiblePath_ = false;
    bool showLength_ = false;
};
