// Finding a table of a rich-view document by its tag, for tests.
#pragma once

#include "platform/richview_document.h"

namespace testsupport {

// The first table tagged Tag (after Skip such tables), depth first through nested
// cells; nullptr when there is none.
inline const plat::RVTable* TableTagged(const plat::RVData& d, int tag, int skip = 0) {
    for (const plat::RVItem& item : d.Items()) {
        if (item.Type != plat::RVItemType::Table) continue;
        if (item.Table->Tag == tag && skip-- == 0) return item.Table.get();
        for (int r = 0; r < item.Table->RowCount(); ++r)
            for (int c = 0; c < item.Table->ColCount(); ++c)
                if (const plat::RVTable* t = TableTagged(item.Table->Cells(r, c), tag, skip)) return t;
    }
    return nullptr;
}

} // namespace testsupport
