#pragma once

#include "platform/db/Value.h"
#include "server/SqlExec.h"

#include <QString>

#include <initializer_list>
#include <utility>

// Small helpers that keep the demo plant's seed readable: one call per row, columns by name.
namespace server::demo {

using platform::db::Value;

inline Value num(double v) {
    return Value::fromFloat(v);
}
inline Value txt(const QString& v) {
    return Value::fromString(v);
}
inline Value txt(const char* v) {
    return Value::fromString(QString::fromUtf8(v));
}
inline Value day(double dayCount) {
    return Value::fromDate({dayCount});
}
inline Value null() {
    return Value();
}

using Columns = std::initializer_list<std::pair<const char*, Value>>;

// Inserts one row into `table` (schema-qualified).
void insertRow(const SqlExec& sql, const QString& table, Columns columns);

// The demo's lines: one per conveyor kind, a manual line that the station never lists, and a
// reprocessing line whose boxes come back over the packing controller of line 02.
enum Line { kAsuan = 1, kAplipack = 2, kTorfresma = 3, kSerial = 4, kManual = 5, kReprocesso = 6 };

// Adds the lines with their processes and shifts.
void seedLines(const SqlExec& sql);

// The label layouts of the demo plant: a ZPL box label with 203, 300 and 600 dpi templates,
// a ZPL error label and an export layout with records and fields. Ids are those named below.
inline constexpr int kLayoutCaixaZpl = 1;
inline constexpr int kLayoutErroZpl = 2;
inline constexpr int kLayoutExportacao = 3;
void seedLayouts(const SqlExec& sql);

// Adds the peripheral parameters of one work station (scales, reader, printer, controller
// tags); the caller adds them once per station.
void seedStation(const SqlExec& sql, const QString& station);

}  // namespace server::demo
