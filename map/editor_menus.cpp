// TCartorix: the popup menus of the editing tools. The system menu is built from
// MenuTable (plus copies of the control's own popup menu) on a right press of iPick
// while the map edits; it is never the widget's context menu. Every item, the fixed
// menus' too, is handled by MenuItemClick by its name.
#include "map/cartorix.h"


#include <QAction>
#include <QMenu>

namespace {

// Makes the pick tool's popup and carries out its choices. MenuTable is the plan: EnableMenuItem
// sets flags in it, BuildSystemMenu turns the enabled rows into a new QMenu, and BuildPopupMenu
// appends copies of the control's own items. The order matters, and popupPickMenu keeps it: flags
// first, then the two builds, then popupAt. A choice comes back to MenuItemClick, which works on
// CurrentObject, RegionSelection and EditState as the press left them. Copies are told apart by
// the prefix below, followed by the position of their source.
const QString kCopyPrefix = QStringLiteral("_ZevMapPopUp");

bool isBezierKind(int kind) { return kind == cBezier || kind == cBezierFill; }

} // namespace

// The names are the keys that EnableMenuItem and MenuItemClick compare, so a row renamed here
// alone loses its command without any error. Group and UnGroup start at 0 because they depend on
// the selection; popupPickMenu sets both before it builds.
void TCartorix::fillMenuTable() {
    struct Row {
        uint8_t enabled;
        const char* caption;
        const char* name;
    };
    static constexpr Row rows[11] = {
        {1, "Запрет редактирования", "zevMapMenuLock"},
        {1, "-", "zevMapMenuLine1"},
        {0, "Группировать", "Group"},
        {0, "Разгруппировать", "UnGroup"},
        {1, "Копировать объект", "CloneObject"},
        {1, "Удалить объект", "DeleteObject"},
        {1, "-", "zevMapMenuLine2"},
        {1, "На передний план", "ToFront"},
        {1, "На задний план", "ToBack"},
        {1, "-", "zevMapMenuLine3"},
        {1, "Реинициализировать локальный центр объекта", "ReinitCentre1"},
    };
    // Runs to the size of MenuTable, which therefore must not exceed the 11 rows above.
    for (size_t i = 0; i < MenuTable.size(); ++i)
        MenuTable[i] = {rows[i].enabled, QString::fromUtf8(rows[i].caption), QString::fromLatin1(rows[i].name)};
}

QMenu* TCartorix::PopupMenu() const { return userPopupMenu_.data(); }

void TCartorix::SetPopupMenu(QMenu* value) { userPopupMenu_ = value; }

QMenu* TCartorix::SystemMenu() const { return systemMenu_.data(); }

// QMenu::popup wants global coordinates, hence the mapping from control pixels. It returns at once
// with the menu still open, so the menu must outlive the call.
void TCartorix::popupAt(QMenu* menu, int x, int y) {
    if (menu != nullptr) menu->popup(mapToGlobal(QPoint(x, y)));
}

// The old menu goes with its actions, so no QAction pointer may be kept across a build. With the
// option or editing off the result is an empty menu, not null, and BuildPopupMenu can still append
// to it.
void TCartorix::BuildSystemMenu() {
    delete systemMenu_.data();
    systemMenu_ = new QMenu(this);
    if (!options_->SystemPopUpMenu || !options_->mpEdit) return;
    for (const tzevMenuType& entry : MenuTable) {
        // A disabled row is left out, not greyed: with one object selected popupPickMenu sets
        // Group to 0 and the item is absent.
        if (entry.Enabled == 0) continue;
        QAction* a = entry.Caption == QLatin1String("-") ? systemMenu_->addSeparator() : systemMenu_->addAction(entry.Caption);
        a->setObjectName(entry.Name);
        connect(a, &QAction::triggered, this, [this, a] { MenuItemClick(a); });
    }
}

// Appends to whatever system menu stands, so a second call without BuildSystemMenu in between
// would add the copies twice.
void TCartorix::BuildPopupMenu() {
    if (!systemMenu_) BuildSystemMenu();
    if (!userPopupMenu_) return;
    const QList<QAction*> items = userPopupMenu_->actions();
    if (items.isEmpty()) return;
    systemMenu_->addSeparator()->setObjectName(kCopyPrefix);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QAction* source = items[i];
        QAction* copy = source->isSeparator() ? systemMenu_->addSeparator()
                                              : systemMenu_->addAction(source->icon(), source->text());
        // The position indexes actions() of the source menu and so counts its separators: the
        // third entry gets 2 after the prefix.
        copy->setObjectName(kCopyPrefix + QString::number(i));
        copy->setEnabled(source->isEnabled());
        copy->setCheckable(source->isCheckable());
        copy->setChecked(source->isChecked());
        connect(copy, &QAction::triggered, this, [this, copy] { MenuItemClick(copy); });
    }
}

// The table's flag takes effect at the next BuildSystemMenu, while the items of popupMenus_ are
// greyed or freed at once.
void TCartorix::EnableMenuItem(const QString& Name, bool Enabled) {
    for (tzevMenuType& entry : MenuTable)
        if (entry.Name == Name) entry.Enabled = Enabled ? 1 : 0;
    for (QMenu* menu : popupMenus_)
        for (QAction* a : menu->actions())
            if (a->objectName() == Name) a->setEnabled(Enabled);
}

// ---- Menu items ----------------------------------------------------------------------------

void TCartorix::deleteHeldNode() {
    // This is the node pressHandle stored at the press; PickMouseUp leaves it in place, so it is
    // still known when the item is chosen.
    const int node = EditState.Node;
    const int count = PointCount(CurrentObject);
    if (!CurrentObjectLoaded || node < 0 || node >= count) return;
    const bool bezier = isBezierKind(CurrentObject.Kind);
    EditState.Node = -1;
    UndoArmed = true;
    // Too few nodes would be left: the object goes instead.
    if (count <= (bezier ? 6 : 2)) {
        // A Bezier chain of two anchors has 4 points and goes whole; one of three has 7 and falls
        // to 4. The undo record comes first, while the index still names the object.
        RecordUndo(CurrentIndex, 1);
        DeleteObjectAt(CurrentIndex, true);
        return;
    }
    RecordUndo(CurrentIndex, 0);
    // Taken before the edit, because postEdited redraws both the old and the new area.
    plat::TRect before;
    ObjectScreenRect(CurrentObject, before);
    if (bezier) {
        // The anchor with its two control points; the ends have theirs on one side.
        const int first = node == 0 ? 0 : node >= count - 1 ? count - 3 : node - 1;
        // Later nodes move down after each deletion, so one index serves three times: for node 3
        // of 7, first is 2 and the old nodes 2, 3 and 4 go.
        for (int k = 0; k < 3; ++k) DeleteNode(first);
    } else {
        DeleteNode(node);
    }
    postEdited(before);
}

void TCartorix::insertAfterHeldNode() {
    const int node = EditState.Node;
    float x = 0, y = 0;
    if (!GetNode(node, x, y) || Scale() <= 0) return;
    // By the conversion in SnapToVertex (pixels * 100 / Scale) this is 10 pixels, or 5 world units
    // at Scale 200, so the new node does not lie on the held one.
    const float d = float(1000.0 / Scale());
    UndoArmed = true;
    RecordUndo(CurrentIndex, 0);
    plat::TRect before;
    ObjectScreenRect(CurrentObject, before);
    const int added = isBezierKind(CurrentObject.Kind) ? 3 : 1;
    // Three nodes at a time keep a chain's anchors at multiples of 3: after anchor 3 the new nodes
    // are 4, 5 and 6, and 6 is the new anchor.
    for (int k = 1; k <= added; ++k) InsertNode(node + k, x + d, y + d);
    postEdited(before);
}

// Branches that leave by return skip the common end, where the map is marked dirty and redrawn.
void TCartorix::MenuItemClick(QObject* Sender) {
    if (Sender == nullptr) return;
    const QString name = Sender->objectName();
    TZevMapList& list = Objects();
    const bool inList = CurrentObjectLoaded && CurrentIndex >= 0 && size_t(CurrentIndex) < list.size();
    if (name == QLatin1String("ReinitCentre") || name == QLatin1String("ReinitCentre1")) {
        if (!inList) return;
        CalcLocalCentre(CurrentObject);
        PostObject();
    } else if (name == QLatin1String("DeleteVertex") || name == QLatin1String("DeleteEdge") ||
               name == QLatin1String("DeleteEdgePoint")) {
        // The graph's items: the graph is the companion's.
        if (companion_ != nullptr) companion_->GraphItemClick(name);
        return;
    } else if (name == QLatin1String("Group")) {
        GroupObjects(RegionSelection);
        RegionSelection.clear();
    } else if (name == QLatin1String("UnGroup")) {
        UngroupObject();
    } else if (name == QLatin1String("DeletePixel")) {
        deleteHeldNode();
    } else if (name == QLatin1String("InsertPixel")) {
        insertAfterHeldNode();
    } else if (name == QLatin1String("AlignPixel")) {
        float x = 0, y = 0;
        if (!inList || !GetNode(EditState.Node, x, y)) return;
        // Changes x and y only when a vertex lies in reach; otherwise the node is set to where it
        // already is.
        SnapToVertex(x, y);
        SetNode(EditState.Node, x, y);
        PostObject();
    } else if (name == QLatin1String("zevMapMenuLock")) {
        // A selection set takes precedence over the current object. Each member flips by itself,
        // so one locked and one unlocked object swap states.
        std::vector<int32_t> targets = RegionSelection;
        if (targets.empty() && inList) targets.push_back(CurrentIndex);
        for (int32_t i : targets) {
            if (i < 0 || size_t(i) >= list.size()) continue;
            list[size_t(i)].Locked = list[size_t(i)].Locked == 1 ? 0 : 1;
            // popupPickMenu reads the lock from the buffer for its check mark, so the buffer must
            // follow the list.
            if (i == CurrentIndex && CurrentObjectLoaded) CurrentObject.Locked = list[size_t(i)].Locked;
        }
    } else if (name == QLatin1String("DeleteObject")) {
        if (!inList) return;
        UndoArmed = true;
        RecordUndo(CurrentIndex, 1);
        DeleteObjectAt(CurrentIndex, true);
    } else if (name == QLatin1String("CloneObject")) {
        UndoArmed = true;
        CloneCurrentObject(15, 15);
    } else if (name == QLatin1String("ToFront") || name == QLatin1String("ToBack")) {
        if (!inList) return;
        UndoArmed = true;
        if (name == QLatin1String("ToFront")) BringToFront(CurrentIndex);
        else SendToBack(CurrentIndex);
    } else {
        SelectedObject = false;
        Repaint();
        if (!name.startsWith(kCopyPrefix) || !userPopupMenu_) return;
        bool ok = false;
        // The bare prefix, which names the separator, leaves an empty text and toInt fails. The
        // range is tested because the control's menu may have changed since it was copied.
        const int position = name.mid(kCopyPrefix.size()).toInt(&ok);
        const QList<QAction*> items = userPopupMenu_->actions();
        // The item of the control's own menu runs its own handler.
        if (ok && position >= 0 && position < items.size()) items[position]->trigger();
        return;
    }
    Dirty = true;
    Redraw();
    Repaint();
}
