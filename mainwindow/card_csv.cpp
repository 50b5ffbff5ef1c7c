/*
 * Turns cards into semicolon-separated text and saves it to a file. WriteCardsCsv builds the whole
 * text in memory through CardsCsv, which passes every field through CsvField, and only then writes
 * it.
 */
#include "mainwindow/card_csv.h"

#include <QSaveFile>

QString CsvField(const QString& text) {
    if (!text.contains(u';') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r')) return text;
    QString quoted = text;
    // Inner quotes are doubled before the outer pair is added, so the outer pair stays single: a"b
    // becomes "a""b".
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

namespace {

QString phonesField(const std::vector<TPhone>& phones) {
    // No phone gives an empty field, one its number, more each followed by ", ".
    if (phones.size() < 2) return phones.empty() ? QString() : phones.front().Number;
    QString out;
    for (const TPhone& p : phones) out += p.Number + QStringLiteral(", ");
    return out;
}

} // namespace

QByteArray CardsCsv(const RefArray<TMain>& Mains, const QString& TownName) {
    QString out;
    for (const auto& card : Mains) {
        if (!card) continue;
        QString rubrics;
        // Built once per card and repeated on each of its address lines; a card without addresses
        // gives no line.
        for (const QString& name : card->TopicNames) rubrics += name + QStringLiteral(", ");
        for (const auto& a : card->Addresses) {
            if (!a) continue;
            const QStringList fields = {card->Title, TownName, a->Street + QStringLiteral(", ") + a->Number,
                                        phonesField(a->Phones), rubrics};
            QStringList quoted;
            for (const QString& f : fields) quoted << CsvField(f);
            out += quoted.join(u';') + QStringLiteral("\r\n");
        }
    }
    return out.toUtf8();
}

QString SafeFileName(const QString& name) {
    QString out = name.trimmed();
    for (QChar& c : out)
        if (c == u'/' || c == u'\\' || c.unicode() < 32 || c.unicode() == 127) c = u'_';
    // Only the first character is checked, so "..a" becomes "_.a".
    if (out.startsWith(u'.')) out[0] = u'_';
    return out.isEmpty() ? QStringLiteral("town") : out;
}

bool WriteCardsCsv(const QString& Path, const RefArray<TMain>& Mains, const QString& TownName) {
    QSaveFile file(Path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray bytes = CardsCsv(Mains, TownName);
    // A short write counts as failure; cancelling leaves a file already at Path untouched.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
