/*
 * Checks the object records themselves: payload sizes and byte layouts, copying and freeing, edits
 * of nodes, texts, notes and bitmaps, and the bounds worked out from them. A record holds its
 * payload by shared pointer but its Count directly, so a plain copy sees edits to the payload and
 * still needs the new Count. The map's setters write payload and Count together; bounds follow
 * only when CalcObjectBounds is called after them. The last tests look at the compact form in
 * which bounds are held and at what a payload takes along when it is copied or moved.
 */
#include "map_test_util.h"

#include "townbuilder/map_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Corners are compared by position, not as a set, so a quad with the right box but another
// starting corner fails.
void expectQuad(const TZEVMapObjectMem& o, std::array<TMapPoint, 4> expected, float tol = 1e-4f) {
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(o.Bounds[i].X, expected[i].X, tol) << "corner " << i;
        EXPECT_NEAR(o.Bounds[i].Y, expected[i].Y, tol) << "corner " << i;
    }
}

TEST(ModelObjects, PayloadSizeByKind) {
    // Count means different things by kind. For points it is a number of 8-byte pairs, so 3 gives
    // 24; for texts and notes it is already bytes; a bitmap is 42 whatever Count says; kind 10 has
    // no payload. The last row gives 17179869176, which needs the 64-bit result.
    struct Row {
        uint8_t kind;
        int32_t count;
        int64_t size;
    } rows[] = {{cPolygon, 3, 24}, {cText, 30, 30}, {cBitmap, 0, 42}, {cZametka, 80, 80},
                {cGroup, 2, 2},    {cBezierFill, 4, 32}, {10, 5, 0},   {cLine, 2147483647, 2147483647LL * 8}};
    for (const Row& r : rows) {
        TZEVMapObjectMem o;
        o.Kind = r.kind;
        o.Count = r.count;
        EXPECT_EQ(PayloadSize(o), r.size) << int(r.kind);
    }
}

// An address block's houses keep as many bytes as their length bytes say, at most
// twelve, whatever the spare bytes of the fields hold.
TEST(ModelObjects, AddressBlockHousesFollowTheirLengthBytes) {
    // The lengths lie on both sides of 12, the room for a house. Those from 13 up must be cut to
    // 12, and 255 also shows that the length byte is read as unsigned.
    for (const int len : {0, 1, 3, 7, 8, 9, 11, 12, 13, 40, 255}) {
        SCOPED_TRACE(len);
        QByteArray block(TAddressBlock::kSize, '\0');
        // The fields are filled with letters instead of zeros, so a house read past its length
        // would show up as extra text.
        for (int k = 0; k < block.size(); ++k) block[k] = char('A' + k % 26);
        const int16_t town = 7, street = -300, street2 = 1234;
        std::memcpy(block.data(), &town, 2);
        std::memcpy(block.data() + 2, &street, 2);
        block[4] = char(len);
        std::memcpy(block.data() + 17, &street2, 2);
        // The second length runs against the first, so that a mix-up of the two shows: 3 goes with
        // 9, and 12 or more with 0. Its text starts at byte 20, the first one's at byte 5.
        block[19] = char(12 - std::min(len, 12));
        const TAddressBlock a = TAddressBlock::FromBytes(block);
        EXPECT_EQ(a.TownCode, town);
        EXPECT_EQ(a.StreetCode, street);
        EXPECT_EQ(a.StreetCode2, street2);
        EXPECT_EQ(a.House.size(), std::min(len, 12));
        EXPECT_EQ(a.House, block.mid(5, std::min(len, 12)));
        EXPECT_EQ(a.House2, block.mid(20, 12 - std::min(len, 12)));
    }
}

TEST(ModelObjects, PenAndBrushByteImages) {
    TZEVMapObjectMem o;
    o.PenColor = 0x00332211;
    o.PenStyle = 2;
    o.Width = 1.5f;
    o.BrushColor = 0x00665544;
    o.BrushStyle = 1;
    const auto pen = o.Pen().Bytes();
    // Colours are stored with the lowest byte first, so 0x00332211 becomes 11 22 33 00. The width
    // follows the style byte without padding: 1.5 is 0x3FC00000, which gives 00 00 C0 3F.
    const std::array<uint8_t, 9> expectedPen = {0x11, 0x22, 0x33, 0x00, 2, 0x00, 0x00, 0xC0, 0x3F};
    EXPECT_EQ(pen, expectedPen);
    const std::array<uint8_t, 5> expectedBrush = {0x44, 0x55, 0x66, 0x00, 1};
    EXPECT_EQ(o.Brush().Bytes(), expectedBrush);
}

TEST(ModelObjects, LayerListIndexStaysInsideTheLists) {
    // Layers -64 to 64 map to places 0 to 128, and anything outside goes to the nearer end. The
    // smallest int is tried because a layer number can come in with any value.
    EXPECT_EQ(LayerListIndex(-64), 0);
    EXPECT_EQ(LayerListIndex(0), 64);
    EXPECT_EQ(LayerListIndex(64), 128);
    EXPECT_EQ(LayerListIndex(200), 128);
    EXPECT_EQ(LayerListIndex(-2147483647 - 1), 0);
}

TEST(ModelObjects, PlainCopySharesThePayloadAndGrowthStaysCoherent) {
    auto map = makeMap();
    TZevMapList list;
    AppendObjectCopy(list, pointObject(cLine, {{0, 0}, {1, 1}}));
    // A plain assignment copies the pointer, not the points, so the buffer and the stored record
    // edit the same payload.
    TZEVMapObjectMem buffer = list[0];
    // Node 5 does not exist with two points. The point is appended as the third and no gap is
    // filled in.
    map->SetNodeOf(buffer, 5, 7, 8); // appends a point through the buffer
    // The stored record shares the payload; its Count is posted separately.
    list[0].Count = buffer.Count;
    EXPECT_EQ(pointsOf(list[0]).size(), 3u);
    EXPECT_EQ(pointsOf(list[0])[2], (TMapPoint{7, 8}));
}

TEST(ModelObjects, CopyObjectIsDeepAndSurvivesFreeingTheSource) {
    // The group holds one member with an address and an extra block and one with an image, so each
    // kind of separately held data has to be copied at depth.
    TZEVMapObjectMem inner = pointObject(cLine, {{1, 2}, {3, 4}});
    inner.HasAddress = 1;
    inner.Address = MakeShared<TAddressBlock>(TAddressBlock{1, 2, "5", -1, ""});
    inner.HasExtra = 1;
    TExtraBlock extra;
    extra.fill(7);
    inner.SetExtra(extra);
    TZEVMapObjectMem bitmap;
    bitmap.Kind = cBitmap;
    TBitmapBlock block;
    block.Image = townbuilder::bmpBytes(2, 2, 0);
    auto map = makeMap();
    map->SetBitmapBlockOf(bitmap, block);
    TZEVMapObjectMem group;
    group.Kind = cGroup;
    group.Payload = MakeShared<TPayload>();
    group.Payload->EditMembers() = {inner, bitmap};
    group.Count = 2;
    TZevMapList list;
    AppendObjectCopy(list, group);

    TZEVMapObjectMem copy;
    CopyObject(list[0], copy);
    // Different pointers show that nothing is shared between the source and the copy, not even the
    // image bytes of a member inside the group.
    EXPECT_NE(copy.Payload, list[0].Payload);
    const auto& members = copy.Payload->Members();
    ASSERT_EQ(members.size(), 2u);
    EXPECT_NE(members[0].Address, inner.Address);
    EXPECT_NE(members[0].Extra(), inner.Extra());
    EXPECT_NE(members[0].Payload, inner.Payload);
    EXPECT_NE(members[1].Payload->Image().constData(), bitmap.Payload->Image().constData());

    // Changing the sources and then freeing them all makes any leftover sharing visible: the copy
    // would show house 99 or extra bytes of 1, or refer to freed data.
    inner.Address->House = "99";
    extra.fill(1);
    inner.SetExtra(extra);
    FreeObjectAt(list, 0);
    group = TZEVMapObjectMem();
    inner = TZEVMapObjectMem();
    bitmap = TZEVMapObjectMem();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(members[0].Address->House, QByteArray("5"));
    EXPECT_EQ((*members[0].Extra())[50], 7);
    EXPECT_EQ(pointsOf(members[0]).back(), (TMapPoint{3, 4}));
    EXPECT_EQ(members[1].Payload->Image(), townbuilder::bmpBytes(2, 2, 0));
}

TEST(ModelObjects, CopyObjectOffsetNumbersDepthFirstAndShifts) {
    auto map = makeMap();
    TZEVMapObjectMem text;
    text.Kind = cText;
    map->SetTextOf(text, {5, 6, 0, 0, 10, QStringLiteral("a")});
    TZEVMapObjectMem line = pointObject(cLine, {{0, 0}, {10, 0}});
    line.LocalCentre = {5, 0};
    // The odd corner is a mark to see what happens to Bounds, which could not come from the line's
    // own points.
    line.Bounds.SetCorner(0, {-1, -1});
    TZEVMapObjectMem inner;
    inner.Kind = cGroup;
    inner.Payload = MakeShared<TPayload>();
    inner.Payload->EditMembers() = {line};
    TZEVMapObjectMem group;
    group.Kind = cGroup;
    group.Payload = MakeShared<TPayload>();
    group.Payload->EditMembers() = {inner, text};

    // The counter is passed by reference. It supplies the first number and is left at the next
    // free one, so calls can be chained.
    int32_t nextId = 100;
    TZEVMapObjectMem copy;
    CopyObjectOffset(group, nextId, 2, 3, copy);
    EXPECT_EQ(nextId, 104);
    EXPECT_EQ(copy.ID, 100);
    EXPECT_EQ(copy.Payload->Members()[0].ID, 101);
    const TZEVMapObjectMem& copiedLine = copy.Payload->Members()[0].Payload->Members()[0];
    EXPECT_EQ(copiedLine.ID, 102);
    EXPECT_EQ(copy.Payload->Members()[1].ID, 103);
    // Points, centre and the text's anchor move by (2, 3), at depth too. Bounds are copied as they
    // stand, so the marked corner is still (-1, -1) and needs CalcObjectBounds afterwards.
    EXPECT_EQ(pointsOf(copiedLine), (std::vector<TMapPoint>{{2, 3}, {12, 3}}));
    EXPECT_EQ(copiedLine.LocalCentre, (TMapPoint{7, 3}));
    EXPECT_EQ(copiedLine.Bounds[0], (TMapPoint{-1, -1}));
    TZEVMapText t;
    map->GetTextOf(copy.Payload->Members()[1], t);
    EXPECT_EQ(t.X, 7);
    EXPECT_EQ(t.Y, 9);
    // The shift must be made on the copy's own payload; the source line still starts at (0, 0).
    EXPECT_EQ(pointsOf(line), (std::vector<TMapPoint>{{0, 0}, {10, 0}}));
}

TEST(ModelObjects, NodeOperations) {
    auto map = makeMap();
    TZEVMapObjectMem o = pointObject(cLine, {{0, 0}, {1, 1}, {2, 2}});
    map->DeleteNodeOf(o, 0);
    EXPECT_EQ(pointsOf(o), (std::vector<TMapPoint>{{1, 1}, {2, 2}}));
    EXPECT_EQ(o.Count, 2);
    map->InsertNodeOf(o, 2, 9, 9); // at Count: appended
    map->InsertNodeOf(o, 0, 5, 5);
    EXPECT_EQ(pointsOf(o), (std::vector<TMapPoint>{{5, 5}, {1, 1}, {2, 2}, {9, 9}}));
    map->InsertNodeOf(o, 9, 0, 0); // outside 0..Count
    // With four points, position 4 is valid for inserting but not for deleting, where the last one
    // is 3. Calls outside the range change nothing.
    map->DeleteNodeOf(o, 4);
    map->DeleteNodeOf(o, -1);
    EXPECT_EQ(o.Count, 4);

    TZEVMapObjectMem single = pointObject(cPixel, {{3, 3}});
    map->DeleteNodeOf(single, 0);
    EXPECT_EQ(single.Count, 0);
    // Deleting the last point drops the payload altogether, so code that reads points has to allow
    // for a null pointer. The next SetNodeOf makes a new one.
    EXPECT_EQ(single.Payload, nullptr);
    map->SetNodeOf(single, 0, 4, 4);
    EXPECT_EQ(pointsOf(single), (std::vector<TMapPoint>{{4, 4}}));
    // Any position at or beyond Count appends, so 7 on a single point gives a second one.
    map->SetNodeOf(single, 7, 5, 5);
    EXPECT_EQ(pointsOf(single), (std::vector<TMapPoint>{{4, 4}, {5, 5}}));
    float x = 0, y = 0;
    EXPECT_TRUE(map->GetNodeOf(single, 1, x, y));
    EXPECT_EQ(x, 5);
    EXPECT_FALSE(map->GetNodeOf(single, 2, x, y));

    // These kinds have no nodes, and for a text or a note Count is a number of bytes. Node edits
    // must leave the 30 bytes alone, as writing points into them would spoil the content.
    for (uint8_t kind : {uint8_t(cText), uint8_t(cBitmap), uint8_t(cZametka), uint8_t(cGroup), uint8_t(12)}) {
        TZEVMapObjectMem other;
        other.Kind = kind;
        other.Count = 30;
        other.Payload = MakeShared<TPayload>();
        other.Payload->Bytes.assign(30, 0);
        map->SetNodeOf(other, 0, 1, 1);
        map->InsertNodeOf(other, 0, 1, 1);
        map->DeleteNodeOf(other, 0);
        EXPECT_EQ(other.Count, 30) << int(kind);
        EXPECT_EQ(other.Payload->Bytes.size(), 30u) << int(kind);
        EXPECT_FALSE(map->GetNodeOf(other, 0, x, y)) << int(kind);
    }

    TZEVMapObjectMem locked = pointObject(cLine, {{0, 0}});
    locked.Locked = 1;
    map->SetNodeOf(locked, 0, 9, 9);
    EXPECT_EQ(pointsOf(locked)[0], (TMapPoint{9, 9}));
    // The lock on an object counts only while this option is on, which is why the first SetNodeOf
    // went through.
    map->Options().mpLocked = true;
    map->SetNodeOf(locked, 0, 1, 1);
    map->DeleteNodeOf(locked, 0);
    EXPECT_EQ(pointsOf(locked), (std::vector<TMapPoint>{{9, 9}}));
}

TEST(ModelObjects, TextAndNotePayloads) {
    auto map = makeMap();
    TZEVMapObjectMem text;
    text.Kind = cText;
    map->SetTextOf(text, {1, 2, 450, 1, 4.5f, QStringLiteral("Улица")});
    // A text takes 22 fixed bytes plus one for each character, Cyrillic included: 5 + 22 for the
    // first word and 8 + 22 for the next.
    EXPECT_EQ(text.Count, 5 + 22);
    // The pointer is kept to show that a new text is written into the existing payload, although
    // its length changes.
    const auto payload = text.Payload;
    map->SetTextOf(text, {1, 2, 450, 1, 4.5f, QStringLiteral("Проспект")});
    EXPECT_EQ(text.Count, 8 + 22);
    EXPECT_EQ(text.Payload, payload); // a buffer sharing it sees the change
    TZEVMapText back;
    map->GetTextOf(text, back);
    EXPECT_EQ(back.Text, QStringLiteral("Проспект"));
    EXPECT_EQ(back.Angle, 450);
    EXPECT_EQ(back.Font, 1);
    EXPECT_FLOAT_EQ(back.Size, 4.5f);

    TZEVMapObjectMem note;
    note.Kind = cZametka;
    // The library name is cut to 30 characters. It and the picture name have fixed room in the 75
    // bytes, so only the nine characters of the text add to Count.
    map->SetZametkaOf(note, {3, 4, QString(40, QChar('L')), QStringLiteral("pin"), QStringLiteral("Аптека №1")});
    EXPECT_EQ(note.Count, 9 + 75);
    TZEVMapZametka n;
    map->GetZametkaOf(note, n);
    EXPECT_EQ(n.Library, QString(30, QChar('L')));
    EXPECT_EQ(n.Picture, QStringLiteral("pin"));
    EXPECT_EQ(n.Text, QStringLiteral("Аптека №1"));

    TZEVMapObjectMem line = pointObject(cLine, {{0, 0}});
    // An object of another kind is left as it is, so its Count of one point is not replaced by a
    // byte length.
    map->SetTextOf(line, {});
    map->SetZametkaOf(line, {});
    EXPECT_EQ(line.Count, 1);
}

TEST(ModelObjects, StoredTextLengthBeyondThePayloadIsCut) {
    TZEVMapObjectMem text;
    text.Kind = cText;
    text.Payload = MakeShared<TPayload>();
    text.Payload->Bytes = EncodeText({0, 0, 0, 0, 10, QStringLiteral("abc")});
    text.Count = int32_t(text.Payload->Bytes.size());
    const int32_t huge = 1 << 30;
    // The text's length is stored at byte 17. One larger than the payload is cut to the bytes that
    // are there, and a negative one gives an empty text. Both still decode with success.
    std::memcpy(text.Payload->Bytes.data() + 17, &huge, 4);
    TZEVMapText t;
    ASSERT_TRUE(DecodeText(text, t));
    EXPECT_EQ(t.Text, QStringLiteral("abc"));
    const int32_t negative = -5;
    std::memcpy(text.Payload->Bytes.data() + 17, &negative, 4);
    ASSERT_TRUE(DecodeText(text, t));
    EXPECT_EQ(t.Text, QString());
}

TEST(ModelObjects, BitmapBlockImageIsSharedNotDoublyOwned) {
    auto map = makeMap();
    TZEVMapObjectMem a, b;
    a.Kind = b.Kind = cBitmap;
    TBitmapBlock block;
    block.Corners = {TMapPoint{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    block.Image = townbuilder::jpegBytes(4, 4);
    map->SetBitmapBlockOf(a, block);
    // Count stays at the 42 bytes of the block itself: the image is held beside them and does not
    // add to it.
    EXPECT_EQ(a.Count, 42);
    TBitmapBlock got;
    map->GetBitmapBlockOf(a, got);
    // The block read from one bitmap is handed on to another, so both refer to one image. Freeing
    // the first must leave the second with a readable one.
    map->SetBitmapBlockOf(b, got);
    FreeObject(a);
    TBitmapBlock fromB;
    map->GetBitmapBlockOf(b, fromB);
    EXPECT_EQ(fromB.Image, block.Image);
    EXPECT_EQ(fromB.Corners[2], (TMapPoint{4, 4}));
}

TEST(ModelObjects, FitBitmapBlock) {
    auto map = makeMap();
    TBitmapBlock block;
    block.Corners[0] = {10, 20};
    block.Format = 0;
    // Without a resolution one pixel is one map unit: 30 by 15 from corner 0 at (10, 20) puts
    // corner 2 at (40, 35). Corner 0 is the only one read; the other three are set from it.
    block.Image = townbuilder::bmpBytes(30, 15, 0);
    map->FitBitmapBlock(block);
    EXPECT_EQ(block.Corners[2], (TMapPoint{40, 35}));
    EXPECT_EQ(block.Corners[1], (TMapPoint{40, 20}));
    EXPECT_EQ(block.Corners[3], (TMapPoint{10, 35}));
    block.Image = townbuilder::bmpBytes(30, 15, 3780); // 3.78 pixels per millimetre
    map->FitBitmapBlock(block);
    // 30 pixels at 3.78 to the millimetre are 7.9, rounded to 8, and 15 are rounded to 4, so
    // corner 2 is at (18, 24).
    EXPECT_EQ(block.Corners[2], (TMapPoint{18, 24}));
    block.Format = 1;
    block.Image = townbuilder::jpegBytes(8, 6);
    map->FitBitmapBlock(block);
    EXPECT_EQ(block.Corners[2], (TMapPoint{18, 26}));
    // An unknown format, and below it a header too short to read, leave the corners from the last
    // good fit in place.
    block.Format = 2;
    map->FitBitmapBlock(block);
    EXPECT_EQ(block.Corners[2], (TMapPoint{18, 26}));
    block.Format = 0;
    block.Image = "BM";
    map->FitBitmapBlock(block);
    EXPECT_EQ(block.Corners[2], (TMapPoint{18, 26}));
}

TEST(ModelObjects, CalcObjectBoundsTable) {
    auto map = makeMap();
    TZEVMapObjectMem line = pointObject(cLine, {{0, 0}, {10, 0}}, 2);
    map->CalcObjectBounds(line);
    // Half the width of 2 is added on every side, at the ends of the line too.
    expectQuad(line, {TMapPoint{-1, -1}, {11, -1}, {11, 1}, {-1, 1}});

    TZEVMapObjectMem note;
    note.Kind = cZametka;
    // The width is there to show that it is ignored: a note's corners all fall on its anchor.
    note.Width = 5;
    map->SetZametkaOf(note, {3, 4, "", "", ""});
    map->CalcObjectBounds(note);
    expectQuad(note, {TMapPoint{3, 4}, {3, 4}, {3, 4}, {3, 4}});

    TZEVMapObjectMem bitmap;
    bitmap.Kind = cBitmap;
    // Bitmaps ignore the width as well. Their bounds are the straight box round the four corners,
    // here 2 to 9 by 1 to 8, and not the slanted quad itself.
    bitmap.Width = 10;
    TBitmapBlock block;
    block.Corners = {TMapPoint{5, 1}, {9, 3}, {7, 8}, {2, 6}};
    map->SetBitmapBlockOf(bitmap, block);
    map->CalcObjectBounds(bitmap);
    expectQuad(bitmap, {TMapPoint{2, 1}, {9, 1}, {9, 8}, {2, 8}});

    TZEVMapObjectMem group;
    group.Kind = cGroup;
    group.Width = 2;
    group.Payload = MakeShared<TPayload>();
    group.Payload->EditMembers() = {pointObject(cLine, {{0, 0}, {10, 0}}),
                                    pointObject(cLine, {{5, 5}, {20, 8}})};
    // The box is taken over the members' points, 0 to 20 by 0 to 8, and then grown by half the
    // group's own width.
    map->CalcObjectBounds(group);
    expectQuad(group, {TMapPoint{-1, -1}, {21, -1}, {21, 9}, {-1, 9}});

    TZEVMapObjectMem empty;
    empty.Kind = cGroup;
    // A group without members has nothing to measure, so its bounds shrink to the centre it
    // already has.
    empty.LocalCentre = {4, 5};
    empty.Payload = MakeShared<TPayload>();
    map->CalcObjectBounds(empty);
    expectQuad(empty, {TMapPoint{4, 5}, {4, 5}, {4, 5}, {4, 5}});

    TZEVMapObjectMem unknown = pointObject(cLine, {{0, 0}});
    unknown.Kind = 11;
    // An unknown kind keeps the bounds it had, since there is no rule to work them out.
    unknown.Bounds.SetCorner(2, {8, 8});
    map->CalcObjectBounds(unknown);
    EXPECT_EQ(unknown.Bounds[2], (TMapPoint{8, 8}));
}

// The box of every point count, odd and even, against the plain walk over the
// points; a not-a-number first point stays, a later one is passed over.
TEST(ModelObjects, PointBoxesOfEveryCountMatchAPlainWalk) {
    auto map = makeMap();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto plainBox = [](const std::vector<TMapPoint>& pts, float h) {
        float minX = pts[0].X, maxX = minX, minY = pts[0].Y, maxY = minY;
        for (const TMapPoint& p : pts) {
            // The argument order matters. std::min and std::max return the first argument when a
            // comparison fails, so a first point that is not a number stays and a later one is
            // passed over.
            minX = std::min(minX, p.X);
            maxX = std::max(maxX, p.X);
            minY = std::min(minY, p.Y);
            maxY = std::max(maxY, p.Y);
        }
        return std::array<float, 4>{minX - h, minY - h, maxX + h, maxY + h};
    };
    auto same = [](float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
    for (int n = 1; n <= 9; ++n) {
        // -1 stands for no bad point. The other values put one at each position in turn, so one in
        // the leftover point of an odd count is tried as well.
        for (int nanAt = -1; nanAt < n; ++nanAt) {
            std::vector<TMapPoint> pts;
            // The formula scatters the points so that the extremes fall at different positions as
            // the count grows: the first is (-5, -9), the second (-1, 3).
            for (int i = 0; i < n; ++i) pts.push_back({float((i * 37) % 11) - 5, float((i * 53) % 7) * 3 - 9});
            if (nanAt >= 0) pts[size_t(nanAt)].X = nan;
            TZEVMapObjectMem o = pointObject(cPolygon, pts, 2);
            map->CalcObjectBounds(o);
            const auto box = plainBox(pts, 1);
            SCOPED_TRACE(testing::Message() << "points " << n << ", not a number at " << nanAt);
            EXPECT_TRUE(same(o.Bounds[0].X, box[0])) << o.Bounds[0].X << " " << box[0];
            EXPECT_TRUE(same(o.Bounds[0].Y, box[1])) << o.Bounds[0].Y << " " << box[1];
            EXPECT_TRUE(same(o.Bounds[2].X, box[2])) << o.Bounds[2].X << " " << box[2];
            EXPECT_TRUE(same(o.Bounds[2].Y, box[3])) << o.Bounds[2].Y << " " << box[3];
        }
    }
}

// A text is as wide as its parts side by side, whichever characters were measured first.
TEST(ModelObjects, TextWidthIsTheSumOfItsCharacters) {
    auto map = makeMap();
    // With the text unturned at the origin, the X of corner 1 is its width.
    auto width = [&](const QString& s) {
        TZEVMapObjectMem text;
        text.Kind = cText;
        map->SetTextOf(text, {0, 0, 0, 0, 20, s});
        map->CalcObjectBounds(text);
        return double(text.Bounds[1].X);
    };
    const double whole = width(QStringLiteral("пр. Мира №7«А»"));
    EXPECT_GT(whole, 0);
    // The sum holds only if no spacing depends on the pair of letters at the join. Measuring the
    // parts after the whole also checks that widths kept from earlier give the same result.
    EXPECT_NEAR(whole, width(QStringLiteral("пр. Мира ")) + width(QStringLiteral("№7«А»")), 1e-2);
    EXPECT_NEAR(width(QStringLiteral("ММ")), 2 * width(QStringLiteral("М")), 1e-3);
    EXPECT_GT(width(QStringLiteral("ММ")), width(QStringLiteral("ii")));
}

TEST(ModelObjects, RotatedTextQuad) {
    auto map = makeMap();
    TZEVMapObjectMem text;
    text.Kind = cText;
    // 900 tenths of a degree is a quarter turn, so the text runs upwards and its width shows in
    // the Y of corner 1.
    map->SetTextOf(text, {100, 200, 900, 0, 4, QStringLiteral("Ленина")});
    map->CalcObjectBounds(text);
    EXPECT_EQ(text.Bounds[0], (TMapPoint{100, 200}));
    EXPECT_NEAR(text.Bounds[1].X, 100, 1e-3);
    EXPECT_LT(text.Bounds[1].Y, 200 - 5); // above the anchor on the screen
    // The cell height of Size 4 (measured at 400 pixels and scaled back) points right.
    EXPECT_NEAR(text.Bounds[3].X, 104, 1e-3);
    EXPECT_NEAR(text.Bounds[3].Y, 200, 1e-3);

    TZEVMapObjectMem flat;
    flat.Kind = cText;
    map->SetTextOf(flat, {0, 0, 0, 0, 20, QStringLiteral("Ленина")});
    map->CalcObjectBounds(flat);
    EXPECT_NEAR(flat.Bounds[3].Y, 20, 1e-3);
    // Scaling the flat width from size 20 down to 4 must give the length of the turned text, so
    // turning does not change the measure. The tolerance is wide because the two are measured
    // separately.
    EXPECT_NEAR(flat.Bounds[1].X * 4 / 20, 200 - text.Bounds[1].Y, 1.0);
}

// Bounds hold a box as two corners and any other quad whole: either way every corner
// comes back bit for bit, copies are their own, and the box is QuadExtents' of the corners.
TEST(ModelObjects, BoundsKeepEveryQuadBitForBit) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The bits the held form marks a quad of its own with, and a not-a-number of other bits.
    const float marked = std::bit_cast<float>(0x7F8A5E71u), other = std::bit_cast<float>(0x7FC01234u);
    using Q = TObjectBounds::TQuad;
    // A box needs matching sides bit for bit. The signed zeros compare equal as floats but differ
    // in bits, so that quad is kept whole. The marking bits matter only as the X of the first
    // corner, where a box holding them would be taken for the other form.
    struct Row {
        const char* what;
        Q quad;
        bool box;
    } rows[] = {
        {"box", {TMapPoint{1, 2}, {5, 2}, {5, 9}, {1, 9}}, true},
        {"point", {TMapPoint{3, 3}, {3, 3}, {3, 3}, {3, 3}}, true},
        {"box the wrong way", {TMapPoint{5, 9}, {1, 9}, {1, 2}, {5, 2}}, true},
        {"signed zeros", {TMapPoint{-0.0f, 0}, {0, 0}, {0, -0.0f}, {0, -0.0f}}, false},
        {"turned", {TMapPoint{0, 0}, {3, -4}, {7, -1}, {4, 3}}, false},
        {"not a number", {TMapPoint{nan, 1}, {2, 1}, {2, inf}, {nan, inf}}, true},
        {"another not a number", {TMapPoint{other, 1}, {2, 1}, {2, 3}, {other, 3}}, true},
        {"the marking bits", {TMapPoint{marked, 1}, {2, 1}, {2, 3}, {marked, 3}}, false},
        {"marking bits elsewhere", {TMapPoint{1, marked}, {marked, marked}, {marked, 3}, {1, 3}}, true},
    };
    // Comparing memory catches a changed sign of zero or other not-a-number bits, which comparing
    // floats would miss or refuse.
    auto same = [](const Q& a, const Q& b) { return std::memcmp(a.data(), b.data(), sizeof a) == 0; };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TZEVMapObjectMem o;
        o.Bounds = r.quad;
        EXPECT_TRUE(same(o.Bounds.Quad(), r.quad));
        EXPECT_EQ(o.Bounds.IsBox(), r.box);
        const TMapExtents want = QuadExtents(r.quad), got = o.Bounds.Extents();
        EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0);

        TZEVMapObjectMem copy = o;
        // Moving a single corner of a box leaves a shape that two corners cannot describe, so the
        // copy has to change to the whole form without touching the original.
        copy.Bounds.SetCorner(2, {100, 200});
        EXPECT_TRUE(same(o.Bounds.Quad(), r.quad)) << "a copy's change stays its own";
        EXPECT_EQ(copy.Bounds[2], (TMapPoint{100, 200}));

        // A move by (dx, dy) is the move of every corner (a not-a-number stays one).
        Q shifted = r.quad;
        for (TMapPoint& c : shifted)
            c = {c.X + 0.5f, c.Y - 3};
        // Arithmetic may change the bits of a not-a-number, so after a move any two of them count
        // as equal. All other values must still match bit for bit.
        auto sameMoved = [](const Q& a, const Q& b) {
            for (size_t i = 0; i < 4; ++i)
                for (const auto& [x, y] : {std::pair{a[i].X, b[i].X}, std::pair{a[i].Y, b[i].Y}})
                    if (!(std::isnan(x) && std::isnan(y)) &&
                        std::bit_cast<uint32_t>(x) != std::bit_cast<uint32_t>(y))
                        return false;
            return true;
        };
        o.Bounds.Shift(0.5f, -3);
        EXPECT_TRUE(sameMoved(o.Bounds.Quad(), shifted));
        TZEVMapObjectMem moved = std::move(o);
        EXPECT_TRUE(sameMoved(moved.Bounds.Quad(), shifted));
        // Whichever form the bounds had, SetBox must replace it whole, with the corners running
        // round from the first one given.
        moved.Bounds.SetBox(1, 2, 3, 4);
        EXPECT_EQ(moved.Bounds, (Q{TMapPoint{1, 2}, {3, 2}, {3, 4}, {1, 4}}));
    }
}

// A payload's image and members go with it through copies and moves, and a copy's are its own.
TEST(ModelObjects, PayloadImageAndMembersFollowThePayload) {
    TPayload bitmap;
    bitmap.Bytes = {1, 2, 3};
    bitmap.SetImage(QByteArray("BMpicture"));
    TZEVMapObjectMem member;
    member.ID = 7;
    TPayload group;
    group.EditMembers().push_back(member);

    // Both start with the same image. Giving the copy another one must not reach back into the
    // source.
    TPayload copied = bitmap;
    copied.SetImage(QByteArray("BMother"));
    EXPECT_EQ(bitmap.Image(), QByteArray("BMpicture"));
    std::vector<TPayload> payloads;
    payloads.push_back(std::move(bitmap));
    payloads.push_back(std::move(group));
    payloads.push_back(copied);
    payloads.emplace_back();
    // Growing makes the vector move its elements to new storage, so images and members have to
    // survive being moved again and again.
    payloads.resize(40); // moved on growing
    EXPECT_EQ(payloads[0].Image(), QByteArray("BMpicture"));
    EXPECT_EQ(payloads[0].Bytes, (std::vector<uint8_t>{1, 2, 3}));
    ASSERT_EQ(payloads[1].Members().size(), 1u);
    EXPECT_EQ(payloads[1].Members()[0].ID, 7);
    EXPECT_EQ(payloads[2].Image(), QByteArray("BMother"));
    EXPECT_TRUE(payloads[3].Image().isNull());
    EXPECT_TRUE(bitmap.Image().isNull()); // NOLINT: what a move leaves
    EXPECT_TRUE(group.Members().empty()); // NOLINT

    // Assignment copies the members too: clearing them in one payload leaves the other's single
    // member in place.
    payloads[3] = payloads[1];
    payloads[3].EditMembers().clear();
    EXPECT_EQ(payloads[1].Members().size(), 1u);
    // The target held members and the source an image. A move replaces everything, so the old
    // members must be gone and not sit beside the new image.
    payloads[1] = std::move(payloads[0]);
    EXPECT_EQ(payloads[1].Image(), QByteArray("BMpicture"));
    EXPECT_TRUE(payloads[1].Members().empty());
    payloads[2] = TPayload();
    EXPECT_TRUE(payloads[2].Image().isNull());
}

TEST(ModelObjects, LocalCentre) {
    TZEVMapObjectMem o;
    // The centre lies halfway between corners 0 and 2: (2 + 10) / 2 and (4 + 8) / 2 both give 6.
    o.Bounds = {TMapPoint{2, 4}, {10, 4}, {10, 8}, {2, 8}};
    CalcLocalCentre(o);
    EXPECT_EQ(o.LocalCentre, (TMapPoint{6, 6}));
    // A note's centre is its first corner, even where the bounds have a size, so that it stays at
    // the anchor.
    o.Kind = cZametka;
    CalcLocalCentre(o);
    EXPECT_EQ(o.LocalCentre, (TMapPoint{2, 4}));
}

} // namespace
