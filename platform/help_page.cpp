#include "platform/help_page.h"

#include <QLatin1StringView>
#include <QStringView>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <array>
#include <vector>

namespace plat {

namespace {

// What Qt's reader makes of an element, as far as the shape of its tree goes.
enum class Kind { Other, P, Li, Td, Th, Tr, Table, Section, Caption, Dd, Dt, Dl, Body, Head, Void };
enum class Display { Inline, Block, Table, None };

struct ElementInfo {
    QLatin1StringView name;
    Kind kind;
    Display display;
};

// The elements Qt knows, sorted by name; any other name is an inline element.
constexpr std::array<ElementInfo, 59> kElements = {{
    {QLatin1StringView("a"), Kind::Other, Display::Inline},
    {QLatin1StringView("address"), Kind::Other, Display::Inline},
    {QLatin1StringView("b"), Kind::Other, Display::Inline},
    {QLatin1StringView("big"), Kind::Other, Display::Inline},
    {QLatin1StringView("blockquote"), Kind::Other, Display::Block},
    {QLatin1StringView("body"), Kind::Body, Display::Block},
    {QLatin1StringView("br"), Kind::Void, Display::Inline},
    {QLatin1StringView("caption"), Kind::Caption, Display::Block},
    {QLatin1StringView("center"), Kind::Other, Display::Block},
    {QLatin1StringView("cite"), Kind::Other, Display::Inline},
    {QLatin1StringView("code"), Kind::Other, Display::Inline},
    {QLatin1StringView("dd"), Kind::Dd, Display::Block},
    {QLatin1StringView("dfn"), Kind::Other, Display::Inline},
    {QLatin1StringView("div"), Kind::Other, Display::Block},
    {QLatin1StringView("dl"), Kind::Dl, Display::Block},
    {QLatin1StringView("dt"), Kind::Dt, Display::Block},
    {QLatin1StringView("em"), Kind::Other, Display::Inline},
    {QLatin1StringView("font"), Kind::Other, Display::Inline},
    {QLatin1StringView("h1"), Kind::Other, Display::Block},
    {QLatin1StringView("h2"), Kind::Other, Display::Block},
    {QLatin1StringView("h3"), Kind::Other, Display::Block},
    {QLatin1StringView("h4"), Kind::Other, Display::Block},
    {QLatin1StringView("h5"), Kind::Other, Display::Block},
    {QLatin1StringView("h6"), Kind::Other, Display::Block},
    {QLatin1StringView("head"), Kind::Head, Display::None},
    {QLatin1StringView("hr"), Kind::Void, Display::Block},
    {QLatin1StringView("html"), Kind::Other, Display::Inline},
    {QLatin1StringView("i"), Kind::Other, Display::Inline},
    {QLatin1StringView("img"), Kind::Void, Display::Inline},
    {QLatin1StringView("kbd"), Kind::Other, Display::Inline},
    {QLatin1StringView("li"), Kind::Li, Display::Block},
    {QLatin1StringView("link"), Kind::Other, Display::None},
    {QLatin1StringView("meta"), Kind::Void, Display::None},
    {QLatin1StringView("nobr"), Kind::Other, Display::Inline},
    {QLatin1StringView("ol"), Kind::Other, Display::Block},
    {QLatin1StringView("p"), Kind::P, Display::Block},
    {QLatin1StringView("pre"), Kind::Other, Display::Block},
    {QLatin1StringView("qt"), Kind::Body, Display::Block},
    {QLatin1StringView("s"), Kind::Other, Display::Inline},
    {QLatin1StringView("samp"), Kind::Other, Display::Inline},
    {QLatin1StringView("script"), Kind::Other, Display::None},
    {QLatin1StringView("small"), Kind::Other, Display::Inline},
    {QLatin1StringView("span"), Kind::Other, Display::Inline},
    {QLatin1StringView("strong"), Kind::Other, Display::Inline},
    {QLatin1StringView("style"), Kind::Other, Display::None},
    {QLatin1StringView("sub"), Kind::Other, Display::Inline},
    {QLatin1StringView("sup"), Kind::Other, Display::Inline},
    {QLatin1StringView("table"), Kind::Table, Display::Table},
    {QLatin1StringView("tbody"), Kind::Section, Display::Table},
    {QLatin1StringView("td"), Kind::Td, Display::Block},
    {QLatin1StringView("tfoot"), Kind::Section, Display::Table},
    {QLatin1StringView("th"), Kind::Th, Display::Block},
    {QLatin1StringView("thead"), Kind::Section, Display::Table},
    {QLatin1StringView("title"), Kind::Other, Display::None},
    {QLatin1StringView("tr"), Kind::Tr, Display::Table},
    {QLatin1StringView("tt"), Kind::Other, Display::Inline},
    {QLatin1StringView("u"), Kind::Other, Display::Inline},
    {QLatin1StringView("ul"), Kind::Other, Display::Block},
    {QLatin1StringView("var"), Kind::Other, Display::Inline},
}};

ElementInfo lookup(QStringView name) {
    const auto it =
        std::lower_bound(kElements.begin(), kElements.end(), name,
                         [](const ElementInfo& e, QStringView n) { return n.compare(e.name) > 0; });
    if (it != kElements.end() && name == it->name) return *it;
    return {QLatin1StringView(), Kind::Other, Display::Inline};
}

bool isTablePart(Kind k) {
    return k == Kind::Table || k == Kind::Tr || k == Kind::Td || k == Kind::Th || k == Kind::Section ||
           k == Kind::Caption;
}

// Where Qt lets an element sit; elsewhere it goes up to the nearest ancestor it may sit in.
bool allowedIn(Kind k, Kind parent) {
    switch (k) {
    case Kind::Dd:
    case Kind::Dt:
        return parent == Kind::Dl;
    case Kind::Tr:
        return parent == Kind::Table || parent == Kind::Section;
    case Kind::Td:
    case Kind::Th:
        return parent == Kind::Tr;
    case Kind::Section:
    case Kind::Caption:
        return parent == Kind::Table;
    case Kind::Body:
        return parent != Kind::Head;
    default:
        return true;
    }
}

// Tag names kept: plain ASCII, read alike by Qt in an opening and a closing tag.
bool plainName(QStringView name) {
    if (name.isEmpty()) return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == ':' ||
               u == '_' || u == '-' || u == '.';
    });
}

bool breaksRun(QChar c) {
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\f' || u == '\v';
}

// A table's grid as Qt fills it: every row as wide as the widest. A cell that
// spans rows widens the rows after it; it is counted as widening every later row.
struct Grid {
    int rows = 0, columns = 0, rowWidth = 0, spanCarry = 0;
    qint64 cells() const { return qint64(rows) * columns; }
    Grid withRow() const {
        Grid g = *this;
        ++g.rows;
        g.rowWidth = 0;
        g.columns = std::max(g.columns, std::min(g.spanCarry, kMaxTableCells + 1));
        return g;
    }
    Grid withCell(int span, bool spansRows) const {
        Grid g = *this;
        g.rows = std::max(g.rows, 1);
        g.rowWidth = std::min(g.rowWidth + span, kMaxTableCells + 1);
        if (spansRows) g.spanCarry = std::min(g.spanCarry + span, kMaxTableCells + 1);
        g.columns = std::max(g.columns, std::min(g.rowWidth + g.spanCarry, kMaxTableCells + 1));
        return g;
    }
};

// One element of the tree Qt builds from the page as handed on.
struct Open {
    QString tag;
    Kind kind = Kind::Other;
    bool block = false;  // a block, for the rule that a paragraph closes the one it is in
    bool hidden = false; // inside an element Qt does not show
    int tables = 0;      // tables from the root to here, this one included
    int elements = 0;    // other elements from the root to here, this one included
    Grid grid;           // a table's
};

// A table shown flat: from the depth of the tree where it began, its rows and
// cells are read as lines and blanks. Either a table of the page's own that
// was too deep or one too many (ownTable), the rest of a kept table past the
// cap, or a table's caption, whose tables Qt does not lay out as it reads them.
struct Flat {
    size_t depth = 0;
    bool ownTable = true;
    bool caption = false;
};

struct Word {
    qsizetype begin = 0, end = 0;
    bool quoted = false;
    QStringView in(const QString& s) const { return QStringView(s).mid(begin, end - begin); }
};

struct Attribute {
    Word key, value;
};

class PageBound {
public:
    PageBound(const QString& html, int tableNesting)
        : in_(html), len_(html.size()), tableNesting_(tableNesting) {}

    // Whether the page put table parts where Qt's layout may not follow its tree.
    bool odd() const { return odd_; }

    QString run() {
        out_.reserve(std::min(len_, kMaxShownPage) + 16);
        while (pos_ < len_ && !full_) {
            const qsizetype lt = in_.indexOf(u'<', pos_);
            const qsizetype textEnd = lt < 0 ? len_ : lt;
            text(QStringView(in_).mid(pos_, textEnd - pos_));
            pos_ = textEnd;
            if (pos_ < len_ && !full_) tag();
        }
        return out_;
    }

private:
    // ---- reading as Qt's reader does

    static bool blank(QChar c) { return c.isSpace() && c != QChar::ParagraphSeparator; }
    void eatSpace() {
        while (pos_ < len_ && blank(in_[pos_]))
            ++pos_;
    }
    bool at(QChar c, qsizetype ahead = 0) const { return pos_ + ahead < len_ && in_[pos_ + ahead] == c; }

    // A word of a tag, quoted or not; entities inside it never end it early.
    Word parseWord() {
        Word w;
        if (at(u'"')) {
            w.quoted = true;
            w.begin = ++pos_;
            while (pos_ < len_ && in_[pos_] != u'"')
                ++pos_;
            w.end = pos_;
            if (pos_ < len_) ++pos_;
        } else if (at(u'\'')) {
            w.quoted = true;
            w.begin = ++pos_;
            while (pos_ < len_ && !(in_[pos_] == u'\'' && in_[pos_ - 1] != u'\\'))
                ++pos_;
            w.end = pos_;
            if (pos_ < len_) ++pos_;
        } else {
            w.begin = pos_;
            while (pos_ < len_) {
                const QChar c = in_[pos_];
                if (c == u'>' || (c == u'/' && at(u'>', 1)) || c == u'<' || c == u'=' || c.isSpace()) break;
                ++pos_;
            }
            w.end = pos_;
        }
        return w;
    }

    void parseAttributes() {
        while (pos_ < len_) {
            eatSpace();
            if (at(u'>') || at(u'/')) break;
            Attribute a;
            a.key = parseWord();
            if (a.key.begin == a.key.end) break;
            eatSpace();
            if (at(u'=')) {
                ++pos_;
                eatSpace();
                a.value = parseWord();
            }
            attrs_.push_back(a);
        }
    }

    void skipPast(QChar c) {
        while (pos_ < len_ && in_[pos_++] != c) {
        }
    }

    void tag() {
        const qsizetype lt = pos_++;
        eatSpace();
        if (at(u'!')) { // a comment or a declaration: no element
            ++pos_;
            if (at(u'-') && at(u'-', 1)) {
                const qsizetype end = in_.indexOf(QLatin1StringView("-->"), pos_ + 2);
                pos_ = end >= 0 ? end + 3 : len_;
            } else {
                skipPast(u'>');
            }
            put(QStringView(in_).mid(lt, pos_ - lt));
            return;
        }
        if (at(u'/')) {
            ++pos_;
            const Word name = parseWord();
            skipPast(u'>');
            closeTag(name, QStringView(in_).mid(lt, pos_ - lt));
            return;
        }
        const Word name = parseWord();
        attrs_.clear();
        if (pos_ < len_ && in_[pos_].isSpace()) parseAttributes();
        bool selfClosed = false;
        while (pos_ < len_ && in_[pos_] != u'>') {
            if (in_[pos_] == u'/') selfClosed = true;
            ++pos_;
        }
        if (pos_ < len_) ++pos_;
        openTag(name, selfClosed, QStringView(in_).mid(lt, pos_ - lt));
    }

    // ---- the tree

    size_t innermostTable(size_t p) const {
        for (size_t i = p; i > 0; --i)
            if (stack_[i - 1].kind == Kind::Table) return i;
        return 0;
    }
    bool hasAncestor(size_t p, Kind k) const {
        for (size_t i = p; i > 0; --i)
            if (stack_[i - 1].kind == k) return true;
        return false;
    }
    int tablesAt(size_t p) const { return p == 0 ? 0 : stack_[p - 1].tables; }
    int elementsAt(size_t p) const { return p == 0 ? 0 : stack_[p - 1].elements; }

    // The parent Qt gives a new element, as a depth of the tree; and whether
    // Qt first puts a table (and a row) around it.
    struct Placement {
        size_t parent = 0;
        bool addTable = false, addRow = false;
    };
    Placement place(Kind k) const {
        Placement r;
        size_t p = stack_.size();
        if (k == Kind::Td && !hasAncestor(p, Kind::Tr)) {
            r.addTable = r.addRow = true;
        } else if (k == Kind::Tr && !hasAncestor(p, Kind::Table)) {
            r.addTable = true;
        } else {
            if (k == Kind::P) { // a paragraph closes the paragraph it is in
                size_t q = p;
                while (q > 0 && !stack_[q - 1].block)
                    --q;
                if (q > 0 && stack_[q - 1].kind == Kind::P) p = q;
            }
            if ((k == Kind::P || k == Kind::Li) && p > 0 && stack_[p - 1].kind == k) --p;
            while (p > 0 && !allowedIn(k, stack_[p - 1].kind))
                --p;
        }
        r.parent = p;
        return r;
    }

    void truncate(size_t depth) {
        if (depth < stack_.size()) stack_.resize(depth);
        while (!flat_.empty() && flat_.back().depth > stack_.size())
            flat_.pop_back();
    }

    void push(const QString& tag, Kind kind, Display display) {
        Open e;
        e.tag = tag;
        e.kind = kind;
        const bool parentHidden = !stack_.empty() && stack_.back().hidden;
        e.hidden = parentHidden || display == Display::None;
        e.block = display == Display::Block && !e.hidden;
        const bool table = kind == Kind::Table;
        e.tables = tablesAt(stack_.size()) + (table ? 1 : 0);
        e.elements = elementsAt(stack_.size()) + (isTablePart(kind) ? 0 : 1);
        stack_.push_back(std::move(e));
        if (table) ++tablesSeen_;
    }

    // A cell's spans as Qt reads them; a span it cannot be sure of counts as the widest.
    void spans(int& columns, bool& rows) const {
        columns = 1;
        rows = false;
        for (const Attribute& a : attrs_) {
            const QStringView key = a.key.in(in_);
            const QStringView value = a.value.in(in_);
            const bool column = key.compare(QLatin1StringView("colspan"), Qt::CaseInsensitive) == 0;
            const bool row = key.compare(QLatin1StringView("rowspan"), Qt::CaseInsensitive) == 0;
            if (a.key.quoted || key.contains(u'&') || ((column || row) && value.contains(u'&'))) {
                columns = kMaxTableCells + 1; // a name or number written with entities
                rows = true;
                continue;
            }
            bool ok = false;
            const int n = value.toInt(&ok);
            if (column && ok) columns = std::clamp(n, 1, 20480);
            if (row && ok && n > 1) rows = true;
        }
    }

    void openTag(const Word& nameWord, bool selfClosed, QStringView token) {
        if (!readName(nameWord)) return; // Qt reads such a name its own way: left out
        const ElementInfo info = lookup(name_);
        const Kind k = info.kind;
        if (!flat_.empty() && isTablePart(k)) {
            if (k == Kind::Table) flat_.push_back({stack_.size(), true});
            flatPart(k);
            return;
        }
        if (k == Kind::Void) {
            if (put(token) && name_ != QLatin1StringView("meta")) run_ = 0;
            return;
        }
        const Placement at = place(k);
        const int tables = tablesAt(at.parent) + (at.addTable ? 1 : 0);
        if (k == Kind::Table && (tables >= tableNesting_ || tablesSeen_ >= kMaxTables)) {
            flat_.push_back({stack_.size(), true});
            flatPart(k);
            return;
        }
        if (at.addTable && (tables > tableNesting_ || tablesSeen_ >= kMaxTables)) {
            flatPart(k);
            return;
        }
        // The grid as it will be; a row or cell Qt wraps in a table of its own starts one.
        const size_t table = at.addTable ? 0 : innermostTable(at.parent);
        Grid grid;
        if (k == Kind::Td || k == Kind::Th || k == Kind::Tr) {
            const Grid before = table > 0 ? stack_[table - 1].grid : Grid();
            if (k == Kind::Tr) {
                grid = before.withRow();
            } else {
                int span = 1;
                bool spansRows = false;
                spans(span, spansRows);
                grid = (at.addRow ? before.withRow() : before).withCell(span, spansRows);
            }
            if (cells_ + grid.cells() - before.cells() > kMaxTableCells) {
                if (table > 0) flat_.push_back({table, false});
                flatPart(k);
                return;
            }
            cells_ += grid.cells() - before.cells();
        }
        if (k == Kind::Li && items_ >= kMaxListItems) {
            putInstead(QStringLiteral("<br>"));
            return;
        }
        if (!isTablePart(k) && elementsAt(at.parent) >= kMaxElementNesting) return;

        // A table part Qt moves out of other elements, or a table Qt makes around one, is
        // where its layout can leave the tree; so is a caption.
        if (at.addTable || k == Kind::Caption ||
            (isTablePart(k) && elementsAt(at.parent) != elementsAt(stack_.size())))
            odd_ = true;
        truncate(at.parent);
        if (at.addTable) push(QStringLiteral("table"), Kind::Table, Display::Inline);
        if (at.addRow) push(QStringLiteral("tr"), Kind::Tr, Display::Inline);
        if (k == Kind::Td || k == Kind::Th || k == Kind::Tr) {
            const size_t t = at.addTable ? innermostTable(stack_.size()) : table;
            if (t > 0) stack_[t - 1].grid = grid;
        }
        if (k == Kind::Li) ++items_;
        if (!selfClosed) push(name_, k, info.display);
        if (!selfClosed && k == Kind::Caption) flat_.push_back({stack_.size(), false, true});
        if (info.display == Display::Block || info.display == Display::Table) run_ = 0;
        put(token);
    }

    void closeTag(const Word& nameWord, QStringView token) {
        if (!readName(nameWord)) return;
        const ElementInfo info = lookup(name_);
        // The end of an element Qt makes no children for can close the element after it.
        if (info.kind == Kind::Void) return;
        if (!flat_.empty() && isTablePart(info.kind)) {
            const bool endsCaption = info.kind == Kind::Caption && flat_.back().caption;
            if (info.kind != Kind::Table && !endsCaption) return;
            if (info.kind == Kind::Table && flat_.back().ownTable) {
                const size_t depth = flat_.back().depth;
                flat_.pop_back();
                closeDownTo(depth);
                putInstead(QStringLiteral("<br>"));
                return;
            }
        }
        size_t i = stack_.size();
        while (i > 0 && stack_[i - 1].tag != name_)
            --i;
        if (i == 0) return; // Qt closes nothing for it
        if (!put(token)) return;
        if (info.display == Display::Block || info.display == Display::Table) run_ = 0;
        truncate(i - 1);
    }

    // The tag's name in lower case into name_; false for a name Qt might read otherwise.
    bool readName(const Word& w) {
        const QStringView raw = w.in(in_);
        if (w.quoted || !plainName(raw)) return false;
        name_.resize(raw.size());
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const char16_t u = raw[i].unicode();
            name_[i] = QChar(u >= 'A' && u <= 'Z' ? u + 32 : u);
        }
        return true;
    }

    // Ends what was opened inside a flat table, as the table's end would in Qt.
    void closeDownTo(size_t depth) {
        while (stack_.size() > depth) {
            if (!put(QString(QStringLiteral("</") + stack_.back().tag + u'>'))) return;
            truncate(stack_.size() - 1);
        }
    }

    // What stands for a part of a table shown flat.
    void flatPart(Kind k) {
        if (k == Kind::Table || k == Kind::Tr)
            putInstead(QStringLiteral("<br>"));
        else if (k == Kind::Td || k == Kind::Th)
            putInstead(QStringLiteral(" "));
    }

    // ---- the page handed on

    bool put(QStringView s) {
        if (out_.size() + s.size() > kMaxShownPage) {
            full_ = true;
            return false;
        }
        out_ += s;
        return true;
    }
    void putInstead(const QString& s) {
        if (put(s)) run_ = 0;
    }

    void text(QStringView s) {
        if (s.isEmpty()) return;
        if (!stack_.empty() && stack_.back().hidden) { // not laid out
            appendText(s);
            return;
        }
        // Runs of more than kMaxShownRun characters without a blank are cut.
        QString cut;
        bool cutting = false;
        for (qsizetype i = 0; i < s.size(); ++i) {
            const QChar c = s[i];
            if (breaksRun(c))
                run_ = 0;
            else if (!c.isLowSurrogate())
                ++run_;
            if (run_ > kMaxShownRun) {
                if (!cutting) cut = s.left(i).toString();
                cutting = true;
                if (run_ == kMaxShownRun + 1 && !c.isLowSurrogate()) cut += QChar(0x2026);
                continue;
            }
            if (cutting) cut += c;
        }
        appendText(cutting ? QStringView(cut) : s);
    }

    void appendText(QStringView s) {
        const qsizetype room = kMaxShownPage - out_.size();
        if (s.size() > room) {
            out_ += s.left(room);
            full_ = true;
            return;
        }
        out_ += s;
    }

    const QString& in_;
    const qsizetype len_;
    const int tableNesting_;
    qsizetype pos_ = 0;
    QString out_;
    bool full_ = false;
    bool odd_ = false;
    std::vector<Open> stack_;
    std::vector<Flat> flat_;
    int tablesSeen_ = 0;
    qint64 cells_ = 0;
    int items_ = 0;
    qsizetype run_ = 0;
    QString name_;                 // the tag being read, in lower case
    std::vector<Attribute> attrs_; // its attributes
};

} // namespace

int TableDepth(QTextFrame* frame, qint64& cells, int& tables) {
    int deepest = 0;
    for (QTextFrame* child : frame->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(child);
        if (table != nullptr) {
            cells += qint64(table->rows()) * table->columns();
            ++tables;
        }
        deepest = std::max(deepest, TableDepth(child, cells, tables) + (table != nullptr ? 1 : 0));
    }
    return deepest;
}

// Qt's reader builds the tree the bound follows, but where a table's parts stand
// in odd places (a caption, a section or a cell outside its row, amid lists of
// terms) the way it lays the tree out into tables can nest them deeper. What it
// built from such a page is checked, and where it is deeper the page is shown
// with every table flat.
QString BoundHelpPage(const QString& html) {
    PageBound bound(html, kMaxTableNesting);
    QString page = bound.run();
    if (!bound.odd()) return page;
    QTextDocument built;
    built.setHtml(page);
    qint64 cells = 0;
    int tables = 0;
    const int depth = TableDepth(built.rootFrame(), cells, tables);
    if (depth <= kMaxTableNesting && cells <= kMaxTableCells && tables <= kMaxTables) return page;
    return PageBound(html, 0).run();
}

} // namespace plat
