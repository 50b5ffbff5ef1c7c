// The article view reports a test would have sent to the edition's site.
#pragma once

#include "features/cards/article.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace testsupport {

class ArticleReportRecorder : public ArticleViewReport {
public:
    struct Report {
        QString site, key;
        plat::TDateTime month;
        int32_t id;
    };
    void reportView(const QString& site, const QString& townKey, plat::TDateTime month, int32_t cardId) override {
        reports.push_back({site, townKey, month, cardId});
    }
    std::vector<Report> reports;
};

} // namespace testsupport
