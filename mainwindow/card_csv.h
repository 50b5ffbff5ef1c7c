// The current cards' addresses as a semicolon-separated text: one line per
// address of every card, "title;town;street, number;phones;rubrics".
#pragma once

#include "towndata/model.h"

#include <QByteArray>
#include <QString>

// A field as it stands, or in double quotes (inner ones doubled) when it holds
// ";", a quote or a line break.
QString CsvField(const QString& text);
// The lines in UTF-8, each ended by CR LF; no cards give no bytes.
QByteArray CardsCsv(const RefArray<TMain>& Mains, const QString& TownName);
// A town name as a file name: separators, control characters and a leading dot
// replaced by "_"; "town" when nothing is left.
QString SafeFileName(const QString& name);
// Writes the file whole or not at all (a temporary renamed over it).
bool WriteCardsCsv(const QString& Path, const RefArray<TMain>& Mains, const QString& TownName);
