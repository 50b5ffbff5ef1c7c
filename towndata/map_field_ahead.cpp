/*
 * Decodes a town's map field on a background thread and hands the stream over once. The worker
 * alone writes stream_ and read_ until it is joined, so neither needs a lock; only stop_ is shared
 * while it runs.
 */
#include "towndata/map_field_ahead.h"

#include "platform/db.h"
#include "towndata/data_module.h"
#include "towndata/map_blob.h"

#include <stdexcept>
#include <system_error>

TMapFieldAhead::TMapFieldAhead(const QString& infoDb) : infoDb_(infoDb) {
    try {
        thread_ = std::thread([this] { read(); });
    } catch (const std::system_error&) {
        // No thread to spare: Take leaves the read to the caller.
    }
}

TMapFieldAhead::~TMapFieldAhead() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void TMapFieldAhead::read() {
    try {
        plat::db::Connection c;
        c.Open(infoDb_, plat::db::OpenMode::ReadOnly);
        plat::db::Table town(&c);
        TDataModule1::DescribeTownTable(town);
        town.Open();
        stream_ = DecodeMapField(town.FieldByName(QStringLiteral("file")), &stop_);
        // Set last, so a failed or stopped decode leaves it false and Take refuses.
        read_ = true;
    } catch (const std::exception&) {
        stream_.clear();
    }
}

bool TMapFieldAhead::Take(QByteArray& stream) {
    // Joining first makes the worker's writes visible here.
    if (thread_.joinable()) thread_.join();
    if (!read_) return false;
    read_ = false;
    stream = std::move(stream_);
    return true;
}
