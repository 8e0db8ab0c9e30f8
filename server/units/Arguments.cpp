/*
 * Converts a stored unit's arguments into numbers, text and dates, raising Oracle-style errors
 * when a value cannot be converted. A missing position and a null value both read as absent, so
 * units with optional trailing arguments need no count check.
 */
#include "platform/db/DbError.h"
#include "server/units/Units.h"

namespace server::units {

using platform::db::DbError;
using platform::db::FieldType;
using platform::db::Value;

void raiseUnitError(const QString& oracleError, const QString& unit) {
    // Oracle follows an error raised in a unit with the line that names the unit.
    throw DbError(oracleError + QStringLiteral("\nORA-06512: at \"%1\"").arg(unit.toUpper()));
}

std::optional<double> numberArg(const Args& args, size_t i, const QString& unit) {
    if (i >= args.size() || args[i].isNull()) {
        return std::nullopt;
    }
    const Value& v = args[i];
    // Text is trimmed and parsed: " 12.5 " gives 12.5, an empty or blank string counts as null,
    // and "abc" raises ORA-06502.
    if (v.kind() == FieldType::String) {
        const QString text = v.asString().trimmed();
        if (text.isEmpty()) {
            return std::nullopt;
        }
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (!ok) {
            raiseUnitError(QStringLiteral("ORA-06502: PL/SQL: numeric or value error: character to "
                                          "number conversion error"),
                           unit);
        }
        return number;
    }
    // The error names only the unit's last dotted part, e.g. PESO_BRUTO_PRODUTO for
    // KORVA_VEN.PESO_BRUTO_PRODUTO.
    if (v.kind() == FieldType::Blob) {
        raiseUnitError(QStringLiteral("ORA-06550: PLS-00306: wrong number or types of arguments "
                                      "in call to '%1'")
                           .arg(unit.section(u'.', -1).toUpper()),
                       unit);
    }
    return v.asFloat();
}

QString textArg(const Args& args, size_t i) {
    if (i >= args.size() || args[i].isNull()) {
        return {};
    }
    return args[i].asString();
}

std::optional<platform::db::DayCount> dateArg(const Args& args, size_t i, const QString& unit) {
    if (i >= args.size() || args[i].isNull()) {
        return std::nullopt;
    }
    // A conversion failure from asDate becomes ORA-01858; raiseUnitError always throws, so no
    // value follows it.
    try {
        return args[i].asDate();
    } catch (const std::exception&) {
        raiseUnitError(QStringLiteral("ORA-01858: a non-numeric character was found where a "
                                      "numeric was expected"),
                       unit);
    }
}

}  // namespace server::units
