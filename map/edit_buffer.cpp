// TCartorix: the edit buffer (new, load, post, delete), its payload operations
// and the object operations of the editing tools (clone, order, group, move,
// rotate, screen rectangle).
#include "map/cartorix.h"

#include "map/geometry.h"
#include "map/list_summary.h"
#include "platform/cp1251.h"
#include "platform/dialogs.h"
#include "platform/rtl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace {

const char* const kNoObjectToPost = "Ошибка ! Нет объекта в буфере редактирования !";
const char* const kNoObjectToClone = "Ошибка! Нет объекта в буфере редактирования !";

void noObjectBox(const char* text) {
    plat::MessageDlg(QString::fromUtf8(text), plat::MsgKind::Error, plat::MsgButtons::Ok);
}

// Grid maintenance off for a batch of list changes; back as it was, rebuilt, at the
// end. An index that was off stays off.
class TGridSuspension {
public:
    explicit TGridSuspension(TZevMapIndex& index) : index_(index), was_(index.Enabled()) {
        index_.SetEnabled(false, true);
    }
    // A suspension inside another one finds the index off, leaves it off, and so leaves the
    // rebuild to the outer one.
    ~TGridSuspension() {
        if (was_) index_.SetEnabled(true);
    }
    TGridSuspension(const TGridSuspension&) = delete;
    TGridSuspension& operator=(const TGridSuspension&) = delete;

private:
    TZevMapIndex& index_;
    bool was_;
};

// Copies the bytes instead of casting the address, since a byte payload promises no alignment for
// floats. The caller checks that 8 bytes are there from the given offset.
TMapPoint pointAtByte(const TPayloadBytes& b, size_t at) {
    TMapPoint p;
    std::memcpy(&p.X, b.data() + at, 4);
    std::memcpy(&p.Y, b.data() + at + 4, 4);
    return p;
}

void setPointAtByte(TPayloadBytes& b, size_t at, TMapPoint p) {
    std::memcpy(b.data() + at, &p.X, 4);
    std::memcpy(b.data() + at + 4, &p.Y, 4);
}

// Applies f to every stored point of a record: the anchor of a text or note, the
// four corners of a bitmap, each point of the point kinds, the members of a group.
template <class F> void forEachPoint(TZEVMapObjectMem& obj, const F& f) {
    if (!obj.Payload) return;
    TPayloadBytes& b = obj.Payload->Bytes;
    switch (obj.Kind) {
    case cText:
    case cZametka:
        if (b.size() >= 8) setPointAtByte(b, 0, f(pointAtByte(b, 0)));
        return;
    case cBitmap:
        if (b.size() >= 32)
            for (size_t i = 0; i < 4; ++i) setPointAtByte(b, i * 8, f(pointAtByte(b, i * 8)));
        return;
    case cGroup:
        for (TZEVMapObjectMem& member : obj.Payload->EditMembers())
            forEachPoint(member, f);
        return;
    default:
        for (int i = 0, n = PointCount(obj); i < n; ++i) setPointAtByte(b, size_t(i) * 8, f(pointAtByte(b, size_t(i) * 8)));
    }
}

// Converting a double outside int's range is undefined, so it is clamped first. The limit of 1e9
// also leaves room to add margins and to sum two edges, at most about 2e9, in ObjectScreenRect.
int pixel(double v) { return int(std::clamp(v, -1.0e9, 1.0e9)); }

plat::TRect unite(const plat::TRect& a, const plat::TRect& b) {
    return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
}

} // namespace

// ---- The buffer -----------------------------------------------------------------------

void TCartorix::NewObject() {
    CurrentObject = TZEVMapObjectMem();
    // Only borrowed so far: NextId moves on when PostObject appends, so an object abandoned before
    // that uses up no number.
    CurrentObject.ID = header_.NextId;
    CurrentObject.Count = 0;
    // One past the last object, which tells PostObject to append: with 5 objects the index is 5,
    // and no list entry has it.
    CurrentIndex = int32_t(Objects().size());
    CurrentObject.HasAddress = 0;
    CurrentAdres = TAdres();
    CurrentObject.Locked = 0;
    CurrentObject.SetPen(LastStyle.Pen);
    CurrentObject.Flags = LastStyle.Flags;
    CurrentObject.SetBrush(LastStyle.Brush);
    CurrentObject.Alpha = 255;
    switch (instrument_) {
    case iLine: CurrentObject.Kind = cLine; break;
    case iPixel: CurrentObject.Kind = cPixel; break;
    case iBezier: CurrentObject.Kind = cBezier; break;
    case iBezierFill: CurrentObject.Kind = cBezierFill; break;
    case iEllipse: CurrentObject.Kind = cEllipse; break;
    case iText: CurrentObject.Kind = cText; break;
    case iBitmap: CurrentObject.Kind = cBitmap; break;
    case iZametka: CurrentObject.Kind = cZametka; break;
    default: CurrentObject.Kind = cPolygon; break;
    }
    CurrentObjectLoaded = true;
    Dirty = true;
    DoAfterAppendObject();
}

void TCartorix::LoadObject(int Index) {
    const TZevMapList& list = Objects();
    if (Index < 0 || size_t(Index) >= list.size())
        throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
    CurrentObject = list[size_t(Index)];
    CurrentIndex = Index;
    CurrentText = TZEVMapText();
    if (CurrentObject.Kind == cText) GetTextOf(CurrentObject, CurrentText);
    AddressStringsOf(CurrentObject, CurrentAdres);
    CurrentObjectLoaded = true;
}

void TCartorix::PostObject() {
    if (!CurrentObjectLoaded) {
        noObjectBox(kNoObjectToPost);
        return;
    }
    DoBeforePostObject();
    TZevMapList& list = Objects();
    // An object without content, or a text that is empty or cannot be decoded, is not stored; the
    // counter update and the closing hook run all the same.
    bool stores = CurrentObject.Count != 0;
    if (stores && CurrentObject.Kind == cText) {
        TZEVMapText text;
        stores = DecodeText(CurrentObject, text) && !text.Text.isEmpty();
    }
    if (stores) {
        const bool replaces = CurrentIndex >= 0 && size_t(CurrentIndex) < list.size();
        TCellRect oldCells;
        // Read before the store, while the list still holds the old record: RemoveFromIndex below
        // needs the cells the object is leaving.
        const bool hadCells = replaces && index_->ObjectCells(CurrentIndex, oldCells);
        CalcCurrentBounds();

        // Address.
        TAdres& a = CurrentAdres;
        if (plat::Trim(a.Town).isEmpty() && plat::Trim(a.Street).isEmpty() && plat::Trim(a.Street1).isEmpty()) {
            CurrentObject.Address.reset();
            CurrentObject.HasAddress = 0;
        } else {
            if (!CurrentObject.Address) CurrentObject.Address = MakeShared<TAddressBlock>();
            // A second street with no first one moves up: Street empty, Street1 "B" and House1 "7"
            // become Street "B" and House "7". The change is made in CurrentAdres itself, through
            // the reference.
            if (a.Street.isEmpty() && !a.Street1.isEmpty()) {
                a.Street = a.Street1;
                a.House = a.House1;
                a.Street1.clear();
                a.House1.clear();
            }
            CurrentObject.HasAddress = 1;
            TAddressBlock& block = *CurrentObject.Address;
            block.TownCode = int16_t(TownCode(a.Town));
            block.StreetCode = int16_t(StreetCode(a.Street));
            block.House = plat::toCp1251(plat::Trim(a.House)).left(TAddressBlock::kHouseCapacity);
            if (!a.Street1.isEmpty()) {
                block.StreetCode2 = int16_t(StreetCode(a.Street1));
                block.House2 = plat::toCp1251(plat::Trim(a.House1)).left(TAddressBlock::kHouseCapacity);
            } else {
                // Written out even though there is nothing to store, because the block may hold a
                // second street from an earlier post.
                block.StreetCode2 = -1;
                block.House2 = THouseText();
            }
        }

        // Replace or append.
        if (replaces) {
            // The order matters: the old cells lose the index first, the summary sees old and new
            // record side by side before the store overwrites the old one, and the index is added
            // again once the list has the new bounds.
            if (hadCells) index_->RemoveFromIndex(oldCells, CurrentIndex);
            summary_->Replacing(list, CurrentIndex, CurrentObject);
            StoreObjectAt(list, CurrentIndex, CurrentObject);
            index_->AddToIndex(CurrentIndex);
        } else {
            // From here on the buffer stands for the stored object, so another PostObject replaces
            // it instead of adding a second.
            CurrentIndex = int32_t(list.size());
            CalcLocalCentre(CurrentObject);
            AppendObjectCopy(list, CurrentObject);
            summary_->Appended(list, CurrentIndex);
            index_->AddNewObject(CurrentIndex);
            ++header_.NextId;
            RecordUndo(CurrentIndex, 2);
        }
        NotifyLinkedViews(true, true);
    }
    header_.ObjectCount = int32_t(list.size());
    // A post that stored nothing leaves the extents alone: the buffer's zero box
    // would pull the origin into them.
    if (stores) ExtendExtents(CurrentObject.Bounds[0], CurrentObject.Bounds[2]);
    Dirty = true;
    DoAfterPostObject();
}

void TCartorix::DeleteObjectAt(int Index, bool RecalcExtents) {
    TZevMapList& list = Objects();
    if (Index < 0 || size_t(Index) >= list.size()) return;
    if (editRefused(list[size_t(Index)])) return;
    TZEVMapObjectMem copy = list[size_t(Index)];
    if (OnBeforeDelete) OnBeforeDelete(copy);

    TCellRect cells;
    // Removed under its old number before DecrementFrom renumbers the objects above it.
    if (index_->ObjectCells(Index, cells)) index_->RemoveFromIndex(cells, Index);
    // The last object has nothing above it to renumber (markers are cleared from the end).
    if (size_t(Index) + 1 < list.size()) index_->DecrementFrom(Index);
    summary_->Deleting(list, Index);
    // The buffer lets go of what the deleted object owned: nothing edits it any more.
    if (copy.Payload && CurrentObject.Payload == copy.Payload) CurrentObject.Payload.reset();
    if (copy.Address && CurrentObject.Address == copy.Address) CurrentObject.Address.reset();
    FreeObjectAt(list, Index);

    header_.ObjectCount = int32_t(list.size());
    SelectedObject = false;
    RegionSelection.clear();
    if (RecalcExtents) CalcMapExtents();
    if (CurrentIndex >= int32_t(list.size())) CurrentIndex = int32_t(list.size()) - 1;
    Dirty = true;
    CurrentObjectLoaded = false;
    // The handler after the deletion gets the plain fields only; payload and address are released
    // first.
    copy.Payload.reset();
    copy.Address.reset();
    if (OnAfterDelete) OnAfterDelete(copy);
    NotifyLinkedViews(true, true);
}

// ---- Payload operations on the buffer ----------------------------------------------------

bool TCartorix::GetNode(int Index, float& X, float& Y) const {
    return CurrentObjectLoaded && GetNodeOf(CurrentObject, Index, X, Y);
}

void TCartorix::SetNode(int Index, float X, float Y) {
    if (CurrentObjectLoaded) SetNodeOf(CurrentObject, Index, X, Y);
}

void TCartorix::InsertNode(int Index, float X, float Y) {
    if (CurrentObjectLoaded) InsertNodeOf(CurrentObject, Index, X, Y);
}

void TCartorix::DeleteNode(int Index) {
    if (CurrentObjectLoaded) DeleteNodeOf(CurrentObject, Index);
}

void TCartorix::GetText(TZEVMapText& Text) const {
    if (CurrentObjectLoaded) GetTextOf(CurrentObject, Text);
}

void TCartorix::SetText(const TZEVMapText& Text) {
    if (CurrentObjectLoaded) SetTextOf(CurrentObject, Text);
}

void TCartorix::GetZametka(TZEVMapZametka& Note) const {
    if (CurrentObjectLoaded) GetZametkaOf(CurrentObject, Note);
}

void TCartorix::SetZametka(const TZEVMapZametka& Note) {
    if (CurrentObjectLoaded) SetZametkaOf(CurrentObject, Note);
}

void TCartorix::CalcCurrentBounds() { CalcObjectBounds(CurrentObject); }

void TCartorix::DoAfterCreateObject() {
    TZevMapList& list = Objects();
    // The handler gets the record in the list, not the buffer. Between NewObject and PostObject
    // the index is one past the end, so a call then does nothing.
    if (!OnAfterCreateObject || CurrentIndex < 0 || size_t(CurrentIndex) >= list.size()) return;
    OnAfterCreateObject(list[size_t(CurrentIndex)]);
}

// ---- Operations of the editing tools --------------------------------------------------------

void TCartorix::CloneCurrentObject(int DX, int DY) {
    if (!CurrentObjectLoaded) {
        noObjectBox(kNoObjectToClone);
        return;
    }
    // The offset is scaled to map units: DX = 10 at a Scale of 200 gives 10 x 100 / 200 = 5.
    const float dx = float(DX * 100.0 / header_.Scale), dy = float(DY * 100.0 / header_.Scale);
    const TZEVMapObjectMem source = CurrentObject;
    NewObject();
    int32_t id = CurrentObject.ID;
    CopyObjectOffset(source, id, dx, dy, CurrentObject); // takes the new object's ID
    // NewObject emptied CurrentAdres; unless it is filled again, PostObject finds no town or
    // street and drops the clone's address.
    AddressStringsOf(CurrentObject, CurrentAdres);
    PostObject();
}

void TCartorix::BringToFront(int Index) { moveInList(Index, true); }

void TCartorix::SendToBack(int Index) { moveInList(Index, false); }

void TCartorix::moveInList(int index, bool toEnd) {
    TZevMapList& list = Objects();
    if (!CurrentObjectLoaded || index < 0 || size_t(index) >= list.size() || editRefused(list[size_t(index)])) return;
    RecordUndo(index, toEnd ? 6 : 7);
    summary_->Invalidate();
    TCellRect cells;
    if (index_->ObjectCells(index, cells)) index_->RemoveFromIndex(cells, index);
    // The object's own entry is gone by now, so the ones above close the gap: taking index 1 out
    // of 5 objects turns 2, 3, 4 into 1, 2, 3.
    index_->DecrementFrom(index + 1);
    TZEVMapObjectMem obj = std::move(list[size_t(index)]);
    list.erase(list.begin() + index);
    if (toEnd) {
        list.push_back(std::move(obj));
        CurrentIndex = int32_t(list.size()) - 1;
    } else {
        // All entries move up by one to free number 0. This comes before AddToIndex below, or the
        // moved object would be renumbered as well.
        index_->IncrementFrom(0);
        list.insert(list.begin(), std::move(obj));
        CurrentIndex = 0;
    }
    index_->AddToIndex(CurrentIndex);
    Dirty = true;
}

void TCartorix::GroupObjects(std::vector<int32_t> Indices) {
    TZevMapList& list = Objects();
    std::vector<int32_t> members;
    for (int32_t i : Indices)
        if (i >= 0 && size_t(i) < list.size() && list[size_t(i)].Locked != 1) members.push_back(i);
    // Sorting keeps the members in list order and lets the deletion below run from the end.
    // Duplicates go before the count is tested: {7, 3, 3} becomes {3, 7}, and {3, 3} is no group.
    std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    if (members.size() < 2) return;
    UndoArmed = true;
    RecordUndoMany(members, 4);
    NewObject();
    CurrentObject.Kind = cGroup;
    CurrentObject.Count = int32_t(members.size());
    CurrentObject.Payload = MakeShared<TPayload>();
    for (int32_t i : members) {
        TZEVMapObjectMem& source = list[size_t(i)];
        AppendObjectCopy(CurrentObject.Payload->EditMembers(), source);
        // The member owns them now: the deletion below must not take them along.
        source.Payload.reset();
        source.HasAddress = 0;
        source.Address.reset();
        source.HasExtra = 0;
    }
    PostObject();
    {
        std::optional<TGridSuspension> suspended;
        if (members.size() > 100) suspended.emplace(*index_);
        // The group was appended behind its members, so their indices still hold; going from the
        // highest down, deleting 7 leaves 3 where it was. DeleteObjectAt also marks the buffer as
        // not loaded, so the group has to be loaded before it is edited.
        for (auto it = members.rbegin(); it != members.rend(); ++it) DeleteObjectAt(*it, false);
    }
    RegionSelection.clear();
    Dirty = true;
}

void TCartorix::UngroupObject() {
    TZevMapList& list = Objects();
    if (!CurrentObjectLoaded || CurrentObject.Kind != cGroup || !CurrentObject.Payload || editRefused(CurrentObject))
        return;
    // The list entry has to share the buffer's payload; otherwise the list has changed since the
    // object was loaded, and the index may name another object.
    if (CurrentIndex < 0 || size_t(CurrentIndex) >= list.size() ||
        list[size_t(CurrentIndex)].Payload != CurrentObject.Payload)
        return;
    {
        // The members appended below are not entered in the grid one by one; the rebuild at the
        // closing brace brings them in.
        TGridSuspension suspended(*index_);
        // The group's index, then those of the new copies: a group at 2 in a list of 5 with 3
        // members gives {2, 5, 6, 7}.
        std::vector<int32_t> entry{CurrentIndex};
        for (const TZEVMapObjectMem& member : CurrentObject.Payload->Members()) {
            entry.push_back(AppendObjectCopy(list, member));
            summary_->Appended(list, entry.back());
        }
        header_.ObjectCount = int32_t(list.size());
        UndoArmed = true;
        RecordUndoMany(entry, 5);
        for (TZEVMapObjectMem& member : CurrentObject.Payload->EditMembers())
            FreeObject(member);
        DeleteObjectAt(CurrentIndex, false);
    }
    SelectedObject = false;
    Dirty = true;
}

void TCartorix::MoveObject(TZEVMapObjectMem& Obj, float DX, float DY) {
    const auto shift = [DX, DY](TMapPoint p) { return TMapPoint{p.X + DX, p.Y + DY}; };
    forEachPoint(Obj, shift);
    Obj.LocalCentre = shift(Obj.LocalCentre);
    Obj.Bounds.Shift(DX, DY);
    Dirty = true;
    ExtendExtents(Obj.Bounds[0], Obj.Bounds[2]);
    DoAfterPostObject();
}

void TCartorix::RotateObject(TZEVMapObjectMem& Obj, float Angle, float CX, float CY) {
    const auto turn = [Angle, CX, CY](TMapPoint p) {
        RotatePoint(p.X, p.Y, CX, CY, Angle);
        return p;
    };
    if (Obj.Kind == cText) {
        TZEVMapText text;
        // A text stores its angle in tenths of a degree, so a turn below 0.1 could be lost in
        // rounding; it is skipped without marking the map dirty.
        if (std::fabs(Angle) < 0.1f || !DecodeText(Obj, text)) return;
        const TMapPoint anchor = turn({text.X, text.Y});
        // A text keeps an anchor and an angle, not its corners. Turning corner 1 along with the
        // anchor gives the new direction of the edge between them, which is then stored in tenths:
        // 45.26 degrees as 453.
        Obj.Bounds.SetCorner(1, turn(Obj.Bounds[1]));
        text.X = anchor.X;
        text.Y = anchor.Y;
        text.Angle = int32_t(plat::Round(DirectionAngle(anchor.X, anchor.Y, Obj.Bounds[1].X, Obj.Bounds[1].Y) * 10));
        if (!Obj.Payload) Obj.Payload = MakeShared<TPayload>();
        Obj.Payload->Bytes = EncodeText(text);
        Obj.Count = int32_t(Obj.Payload->Bytes.size());
    } else {
        // Bounds are left as they were for these kinds; PostObject recalculates those of the
        // buffer.
        forEachPoint(Obj, turn);
    }
    Obj.LocalCentre = turn(Obj.LocalCentre);
    Dirty = true;
    DoAfterPostObject();
}

void TCartorix::RotateCurrentObject(float Angle) {
    // LocalCentre is its own pivot and is passed by value, so it stays put while the points turn.
    RotateObject(CurrentObject, Angle, CurrentObject.LocalCentre.X, CurrentObject.LocalCentre.Y);
}

void TCartorix::ObjectScreenRect(const TZEVMapObjectMem& Obj, plat::TRect& Rect) {
    // Minimum and maximum are taken after the conversion, which may flip an axis. Rounding
    // outwards covers pixels touched in part: 10.2 to 20.1 becomes 10 to 21.
    const auto toScreen = [this](float x0, float y0, float x1, float y1) {
        WorldToScreen(x0, y0);
        WorldToScreen(x1, y1);
        return plat::TRect{pixel(std::floor(std::min(x0, x1))), pixel(std::floor(std::min(y0, y1))),
                           pixel(std::ceil(std::max(x0, x1))), pixel(std::ceil(std::max(y0, y1)))};
    };
    const TMapExtents box = QuadExtents(Obj.Bounds);
    plat::TRect r;
    if (Obj.Kind == cZametka) {
        // The note's picture decides; only the margin and the clamp follow.
        TZEVMapZametka note;
        DecodeZametka(Obj, note);
        float x = note.X, y = note.Y;
        WorldToScreen(x, y);
        const QImage picture = GetNoteBitmap(note.Library, note.Picture);
        const int dx = int(std::lround(picture.width() * ZoomFactor)) + 30;
        const int dy = int(std::lround(picture.height() * ZoomFactor)) + 30;
        Rect = plat::TRect{pixel(x) - dx, pixel(y) - dy, pixel(x) + dx, pixel(y) + dy};
    } else {
        TMapExtents e = box;
        if (Obj.Kind == cText) {
            e = {e.MinX - 10, e.MinY - 5, e.MaxX + 30, e.MaxY + 10};
        } else if (Obj.Kind == cBezier || Obj.Kind == cEllipse || Obj.Kind == cBezierFill) {
            TMapPoint p;
            // The box starts at the first point, and a Bezier curve stays inside the hull of its
            // control points, so their extremes are enough. Without points the box of the bounds
            // remains.
            for (int i = 0; PointAt(Obj, i, p); ++i) {
                if (i == 0) e = {p.X, p.Y, p.X, p.Y};
                e = {std::min(e.MinX, p.X), std::min(e.MinY, p.Y), std::max(e.MaxX, p.X), std::max(e.MaxY, p.Y)};
            }
            const float h = Obj.Width / 2;
            e = {e.MinX - h, e.MinY - h, e.MaxX + h, e.MaxY + h};
        } else if (Obj.Kind != cGroup) {
            e = {Obj.Bounds[0].X, Obj.Bounds[0].Y, Obj.Bounds[2].X, Obj.Bounds[2].Y};
        }
        if (Obj.Kind == cLine && (Obj.Flags & 1u) != 0)
            e = {e.MinX - Obj.Width, e.MinY - Obj.Width, e.MaxX + Obj.Width, e.MaxY + Obj.Width};
        r = toScreen(e.MinX, e.MinY, e.MaxX, e.MaxY);
        if (Obj.Kind == cPolygon && use3D()) {
            float height = Obj.Height;
            DoHeightObject(Obj, height);
            if (height > 0) {
                const double a = double(options_->View3DAngle.get()) * M_PI / 180.0;
                // Height 9 at 30 degrees: h = 10, dx = 8.66 rounded to 9, dy = -5. The result
                // covers both the base and the displaced top.
                const double h = height + 1.0;
                const float dx = float(std::nearbyint(h * std::cos(a))), dy = float(std::nearbyint(-h * std::sin(a)));
                r = unite(r, toScreen(e.MinX + dx, e.MinY + dy, e.MaxX + dx, e.MaxY + dy));
            }
        }
        // A note is as large as its picture on the screen, which the group's map bounds do not
        // tell, so notes and nested groups add their own rectangles. These come back already
        // widened and clamped to the view.
        if (Obj.Kind == cGroup && Obj.Payload)
            for (const TZEVMapObjectMem& member : Obj.Payload->Members())
                if (member.Kind == cZametka || member.Kind == cGroup) {
                    plat::TRect m;
                    ObjectScreenRect(member, m);
                    r = unite(r, m);
                }
        Rect = r;
    }
    const int grow = options_->SizeRect + 8;
    Rect = {Rect.Left - grow, Rect.Top - grow, Rect.Right + grow, Rect.Bottom + grow};
    if (Obj.HasAddress == 1) {
        // An address needs room for the house number: the rectangle grows about its centre to at
        // least the probe's size. From 100 to 120 with a probe 50 wide it becomes 85 to 135.
        const int cx = (Rect.Left + Rect.Right) / 2, cy = (Rect.Top + Rect.Bottom) / 2;
        const int w = std::max(Rect.Right - Rect.Left, HouseNumberProbe.width());
        const int h = std::max(Rect.Bottom - Rect.Top, HouseNumberProbe.height());
        Rect = {cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h};
    }
    // An object outside the view ends up as an empty rectangle on its edge.
    Rect = {std::clamp(Rect.Left, 0, width()), std::clamp(Rect.Top, 0, height()), std::clamp(Rect.Right, 0, width()),
            std::clamp(Rect.Bottom, 0, height())};
}

// ---- Resizing by a handle ------------------------------------------------------------------------

void TCartorix::KeepProportions(int Handle, double& SX, double& SY) {
    if (Handle >= 0 && Handle < 4) {
        // A corner takes the larger factor for both axes, each with its own sign, so mirroring
        // survives: -2 and 1.5 become -2 and 2.
        const double m = std::max(std::fabs(SX), std::fabs(SY));
        SX = std::copysign(m, SX);
        SY = std::copysign(m, SY);
    } else if (Handle == 4 || Handle == 6) {
        // A side handle scales the other axis by the magnitude alone: SY = -0.5 gives SX = 0.5,
        // not a mirrored width.
        SX = std::fabs(SY);
    } else if (Handle == 5 || Handle == 7) {
        SY = std::fabs(SX);
    }
}

void TCartorix::ResizeObject(TZEVMapObjectMem& Obj, int Handle, float X, float Y, bool Proportional) {
    if (Handle < 0 || Handle > 7) return;
    static constexpr int opposite[8] = {2, 3, 0, 1, 6, 7, 4, 5};
    const std::array<TMapPoint, 8> handles = ResizeHandlesOf(Obj);
    const TMapPoint moving = handles[size_t(Handle)];
    const TMapPoint fixed = handles[size_t(opposite[Handle])];
    const bool horizontal = Handle < 4 || Handle == 5 || Handle == 7;
    const bool vertical = Handle < 4 || Handle == 4 || Handle == 6;
    const double dx = double(moving.X) - fixed.X, dy = double(moving.Y) - fixed.Y;
    constexpr double tiny = 1.0e-4;
    double sx = 1, sy = 1;
    // Fixed side at 10, handle at 30 and pointer at 50 give (50 - 10) / 20 = 2; a pointer at 0
    // gives -0.5, a mirrored object. With no distance between the handles the factor stays 1.
    if (horizontal && std::fabs(dx) > tiny) sx = (double(X) - fixed.X) / dx;
    if (vertical && std::fabs(dy) > tiny) sy = (double(Y) - fixed.Y) / dy;
    if (Proportional) KeepProportions(Handle, sx, sy);
    // A side dragged onto the opposite one would leave nothing to scale back from.
    const TMapExtents box = QuadExtents(Obj.Bounds);
    // An axis in which the object has no extent is exempt, so a level line can still be resized.
    if ((box.MaxX - box.MinX > tiny && std::fabs(sx * (box.MaxX - box.MinX)) < tiny) ||
        (box.MaxY - box.MinY > tiny && std::fabs(sy * (box.MaxY - box.MinY)) < tiny) || !std::isfinite(sx) ||
        !std::isfinite(sy))
        return;
    const auto scale = [&](TMapPoint p) {
        return TMapPoint{float(fixed.X + (p.X - fixed.X) * sx), float(fixed.Y + (p.Y - fixed.Y) * sy)};
    };
    forEachPoint(Obj, scale);
    Obj.LocalCentre = scale(Obj.LocalCentre);
    if (Obj.Kind == cText) {
        TZEVMapText text;
        if (DecodeText(Obj, text)) {
            // Letter size follows the vertical factor without its sign, since a mirrored text must
            // not get a negative size.
            text.Size = float(text.Size * std::fabs(sy));
            Obj.Payload->Bytes = EncodeText(text);
            Obj.Count = int32_t(Obj.Payload->Bytes.size());
        }
    }
    CalcObjectBounds(Obj);
    Dirty = true;
}
