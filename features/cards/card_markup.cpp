/*
 * Two scanners walk a card text once and append the runs of plain text between its marks to a
 * container through RunWriter, which holds the current style number and the paragraph state. A
 * mark derives a new style from the current one, so bold, italic and colour add up along the text
 * and no stack is kept. Positions are 1-based throughout. A finished run has to be written before
 * the style or the pending paragraph changes, because the writer applies the values it holds at
 * that moment.
 */
#include "features/cards/card_markup.h"

namespace {

// Writes the run [first, last] (1-based, inclusive) of the renderer's text.
struct RunWriter {
    const QString& text;
    plat::RVData& target;
    int style = 0;
    // 2 makes the next run start a paragraph, at the beginning and after a line break; -1, set
    // once a run is written, lets the following runs continue it.
    int pendingPara = 2;

    void write(int first, int last) {
        // An empty run leaves pendingPara alone, so two line breaks in a row start one paragraph,
        // not an extra empty one.
        if (last < first) return;
        QString run = text.mid(first - 1, last - first + 1);
        // Pairs of backslashes become one, taken from the right end.
        for (qsizetype i = run.size() - 1; i >= 1;) {
            if (run[i] == u'\\' && run[i - 1] == u'\\') {
                run.remove(i, 1);
                // Steps past the backslash that stays, so it is not paired again: four become two,
                // and three become two as well.
                i -= 2;
            } else {
                --i;
            }
        }
        target.AddTextNL(run, style, pendingPara, pendingPara);
        pendingPara = -1;
    }
};

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool isLineBreak(const QString& text, int p) { // p 1-based
    // With p 1-based, text[p] is the character after p, hence the size check first. A lone CR or
    // LF is no break.
    return text[p - 1] == u'\r' && p < text.size() && text[p] == u'\n';
}

int findOrAdd(plat::RVStyle& sheet, plat::RVTextStyle style) {
    // Derived styles never act as links.
    style.Jump = false;
    style.HoverColor = plat::clNone;
    style.HoverBackColor = plat::clNone;
    style.HoverUnderline = false;
    return sheet.FindOrAddTextStyle(style);
}

} // namespace

QString ShownTitle(const QString& title) {
    if (title.size() <= kShownTitleLength) return title;
    qsizetype keep = kShownTitleLength;
    // Lengths count UTF-16 units: 1000 pass unchanged, 1001 become 1000 and the ellipsis, or 999
    // and the ellipsis when the cut would split a surrogate pair.
    if (title.at(keep - 1).isHighSurrogate()) --keep; // never half a character
    return title.left(keep) + QChar(0x2026);
}

bool UsesTagMarkup(const QString& memo) {
    return memo.contains(QLatin1String("<b>")) || memo.contains(QLatin1String("<i>")) ||
           memo.contains(QLatin1String("<u>"));
}

int TagStyleNo(plat::RVStyle& Sheet, const QString& Tag, int BaseStyle) {
    plat::RVTextStyle s = Sheet.TextStyle(BaseStyle);
    const QString tag = Tag.toLower();
    const bool on = !tag.startsWith(QLatin1String("</"));
    // The other properties come from the base style, so "<b>", "<i>", "</b>" in turn give bold,
    // bold italic, then italic.
    if (tag.contains(u'b')) s.Bold = on;
    if (tag.contains(u'i')) s.Italic = on;
    if (tag.contains(u'u')) s.Underline = on;
    return findOrAdd(Sheet, s);
}

int EscapeStyleNo(plat::RVStyle& Sheet, QChar Letter, plat::TColor Value, int BaseStyle) {
    plat::RVTextStyle s = Sheet.TextStyle(BaseStyle);
    switch (Letter.toLower().unicode()) {
    case u'b':
        s.Bold = !s.Bold;
        break;
    case u'i':
        s.Italic = !s.Italic;
        break;
    case u'u':
        s.Underline = !s.Underline;
        break;
    case u'c':
        s.Color = Value;
        break;
    case u'k':
        s.BackColor = Value;
        break;
    default:
        break;
    }
    return findOrAdd(Sheet, s);
}

plat::TColor HexToColor(const QString& Hex) {
    // Short input is filled with zeros on the right and long input cut to six: "FF" is read as
    // "FF0000" and gives 255, "FF8000" is turned round to "0080FF" and gives 33023.
    const QString h = Hex.leftJustified(6, u'0', true);
    const QString bgr = h.mid(4, 2) + h.mid(2, 2) + h.mid(0, 2);
    int64_t value = 0;
    for (QChar c : bgr) {
        int digit;
        if (c >= u'A' && c <= u'F')
            digit = c.unicode() - u'A' + 10;
        else if (c >= u'a' && c <= u'f')
            digit = c.unicode() - u'a' + 10;
        else
            digit = c.unicode() - 48;
        value = value * 16 + digit;
    }
    return static_cast<plat::TColor>(value);
}

void RenderHtmlMarkup(const QString& Text, plat::RVData& Target, plat::RVStyle& Sheet) {
    RunWriter w{Text, Target};
    const int n = static_cast<int>(Text.size());
    int runStart = 1;
    for (int p = 1; p <= n; ++p) {
        const QString three = Text.mid(p - 1, 3).toLower();
        const QString four = Text.mid(p - 1, 4).toLower();
        if (three == u"<b>" || three == u"<i>" || three == u"<u>") {
            // In "a<b>c" the tag is met at 2: "a" is written from 1 to 1 in the old style, and the
            // next run starts at 5.
            w.write(runStart, p - 1);
            w.style = TagStyleNo(Sheet, three, w.style);
            runStart = p + 3;
        } else if (four == u"</b>" || four == u"</i>" || four == u"</u>") {
            w.write(runStart, p - 1);
            w.style = TagStyleNo(Sheet, four, w.style);
            runStart = p + 4;
        } else if (isLineBreak(Text, p)) {
            w.write(runStart, p - 1);
            w.pendingPara = 2;
            runStart = p + 2;
        }
    }
    // The rest after the last mark; when the text ends in a mark, runStart is n + 1 and nothing is
    // written.
    w.write(runStart, n);
}

void RenderEscapeMarkup(const QString& Text, plat::RVData& Target, plat::RVStyle& Sheet) {
    RunWriter w{Text, Target};
    const int n = static_cast<int>(Text.size());
    int runStart = 1;
    // True while the previous character is a backslash not yet paired; colour is true while the
    // six digits after "\c" or "\k" are being collected.
    bool escape = false;
    bool colour = false;
    QChar letter;
    QString digits;
    for (int p = 1; p <= n; ++p) {
        const QChar ch = Text[p - 1];
        if (colour) {
            if (isHexDigit(ch)) {
                digits += ch;
                if (digits.size() == 6) {
                    // The whole escape is eight characters and p is its last digit, so the run
                    // before it ends at p - 8. In "x\cFF0000y" p is 9, "x" is written, and the
                    // next run starts at 10.
                    w.write(runStart, p - 8);
                    runStart = p + 1;
                    w.style = EscapeStyleNo(Sheet, letter, HexToColor(digits), w.style);
                    colour = false;
                }
                continue;
            }
        }
        bool started = false;
        const QChar lower = ch.toLower();
        if (isLineBreak(Text, p)) {
            w.write(runStart, p - 1);
            runStart = p + 2;
            w.pendingPara = 2;
            escape = false;
        } else if (escape && (lower == u'b' || lower == u'i' || lower == u'u')) {
            // Leaves out the letter at p and the backslash before it.
            w.write(runStart, p - 2);
            runStart = p + 1;
            w.style = EscapeStyleNo(Sheet, lower, 0, w.style);
            escape = false;
        } else if (escape && (lower == u'c' || lower == u'k')) {
            colour = true;
            started = true;
            letter = lower;
            digits.clear();
            escape = false;
        } else if (ch == u'\\') {
            // A second backslash cancels the first, so in "\\b" the "b" is plain text and
            // RunWriter shows the pair as one backslash.
            escape = !escape;
        } else {
            // Only an escape letter right after the backslash counts: "C:\Program files"
            // keeps its "fi".
            escape = false;
        }
        // Any other character before the sixth digit ends the colour. As runStart has not moved,
        // the incomplete escape stays in the text as typed; started spares the letter that has
        // just opened it.
        if (!started) colour = false;
    }
    w.write(runStart, n);
}
