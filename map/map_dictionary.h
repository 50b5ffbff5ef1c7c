// A street or town dictionary: names with their 16-bit codes, sorted without
// regard to case (case-folded code points, Cyrillic included, ё right after е),
// one order for both lookup and the sorted copy-out. Duplicate names are ignored.
#pragma once

#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

class TMapDictionary {
public:
    struct Entry {
        QString Name;
        int16_t Code = 0;
    };

    int Count() const { return int(entries_.size()); }
    const std::vector<Entry>& Entries() const { return entries_; }
    // -1 when absent.
    int IndexOf(const QString& name) const;
    // False (nothing added) when the name is already held.
    bool Add(const QString& name, int16_t code);
    // Bulk add in the given order: for repeated names the first one's code stays.
    void AddMany(std::vector<Entry> entries);
    // Empty for a negative code or a code no entry carries.
    QString NameOf(int code) const;
    void Clear();

private:
    void rebuildCodes() const;

    std::vector<Entry> entries_;
    mutable std::vector<QString> byCode_;
    mutable bool codesValid_ = false;
};
