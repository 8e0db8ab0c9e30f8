/*
 * Holds Oracle's built-in function names in one static table. Each entry gives the name to emit,
 * the kind of call, and the allowed argument-count range. findBuiltin answers lookups by exact
 * upper-case name through a hash built from that table on first use. Unsupported entries have a
 * null engine name and the range 0 to kMany, so any call to them is recognised whatever its
 * argument count.
 */
#include "server/dialect/TranslatorFunctions.h"

#include <QHash>

namespace server::dialect::detail {

namespace {

using K = BuiltinFunction::Kind;
// The upper bound for variadic functions: DECODE accepts 3 to 255 arguments, and LEAST accepts 1
// to 255.
constexpr int kMany = 255;

// Every function whose SQLite namesake answers differently from Oracle (or that SQLite lacks)
// is routed to the engine's ORA_ function; the engine registers exactly these names.
const BuiltinFunction kBuiltins[] = {
    {"NVL", "ORA_NVL", K::Engine, 2, 2},
    {"NVL2", "ORA_NVL2", K::Engine, 3, 3},
    {"DECODE", "ORA_DECODE", K::Engine, 3, kMany},
    {"TRUNC", "ORA_TRUNC", K::Engine, 1, 2},
    {"ROUND", "ORA_ROUND", K::Engine, 1, 2},
    {"TO_CHAR", "ORA_TO_CHAR", K::Engine, 1, 3},
    {"TO_DATE", "ORA_TO_DATE", K::Engine, 1, 2},
    {"TO_NUMBER", "ORA_TO_NUMBER", K::Engine, 1, 3},
    {"SUBSTR", "ORA_SUBSTR", K::Engine, 2, 3},
    {"INSTR", "ORA_INSTR", K::Engine, 2, 4},
    {"LPAD", "ORA_LPAD", K::Engine, 2, 3},
    {"RPAD", "ORA_RPAD", K::Engine, 2, 3},
    {"TRIM", "ORA_TRIM", K::Engine, 1, 1},
    {"LTRIM", "ORA_LTRIM", K::Engine, 1, 2},
    {"RTRIM", "ORA_RTRIM", K::Engine, 1, 2},
    {"REPLACE", "ORA_REPLACE", K::Engine, 2, 3},
    {"UPPER", "ORA_UPPER", K::Engine, 1, 1},
    {"LOWER", "ORA_LOWER", K::Engine, 1, 1},
    {"LENGTH", "ORA_LENGTH", K::Engine, 1, 1},
    {"CONCAT", "ORA_CONCAT", K::Engine, 2, 2},
    {"LEAST", "ORA_LEAST", K::Engine, 1, kMany},
    {"GREATEST", "ORA_GREATEST", K::Engine, 1, kMany},
    {"MOD", "ORA_MOD", K::Engine, 2, 2},
    {"ABS", "ORA_ABS", K::Engine, 1, 1},
    {"SIGN", "ORA_SIGN", K::Engine, 1, 1},
    {"FLOOR", "ORA_FLOOR", K::Engine, 1, 1},
    {"CEIL", "ORA_CEIL", K::Engine, 1, 1},
    {"POWER", "ORA_POWER", K::Engine, 2, 2},
    {"SQRT", "ORA_SQRT", K::Engine, 1, 1},
    {"CHR", "ORA_CHR", K::Engine, 1, 1},
    {"ASCII", "ORA_ASCII", K::Engine, 1, 1},
    {"ADD_MONTHS", "ORA_ADD_MONTHS", K::Engine, 2, 2},
    {"LAST_DAY", "ORA_LAST_DAY", K::Engine, 1, 1},

    {"COALESCE", "COALESCE", K::Native, 2, kMany},
    // The session user, which the server answers on each connection it prepares.
    {"KORVA_USUARIO_SESSAO", "KORVA_USUARIO_SESSAO", K::Engine, 0, 0},
    {"NULLIF", "NULLIF", K::Native, 2, 2},

    {"COUNT", "COUNT", K::Aggregate, 1, 1},
    {"SUM", "SUM", K::Aggregate, 1, 1},
    {"AVG", "AVG", K::Aggregate, 1, 1},
    {"MIN", "MIN", K::Aggregate, 1, 1},
    {"MAX", "MAX", K::Aggregate, 1, 1},

    {"ROW_NUMBER", "ROW_NUMBER", K::Analytic, 0, 0},
    {"RANK", "RANK", K::Analytic, 0, 0},
    {"DENSE_RANK", "DENSE_RANK", K::Analytic, 0, 0},
    {"LAG", "LAG", K::Analytic, 1, 3},
    {"LEAD", "LEAD", K::Analytic, 1, 3},
    {"FIRST_VALUE", "FIRST_VALUE", K::Analytic, 1, 1},
    {"LAST_VALUE", "LAST_VALUE", K::Analytic, 1, 1},
    {"NTILE", "NTILE", K::Analytic, 1, 1},
    {"CUME_DIST", "CUME_DIST", K::Analytic, 0, 0},
    {"PERCENT_RANK", "PERCENT_RANK", K::Analytic, 0, 0},

    {"INITCAP", nullptr, K::Unsupported, 0, kMany},
    {"TRANSLATE", nullptr, K::Unsupported, 0, kMany},
    {"REGEXP_LIKE", nullptr, K::Unsupported, 0, kMany},
    {"REGEXP_SUBSTR", nullptr, K::Unsupported, 0, kMany},
    {"REGEXP_REPLACE", nullptr, K::Unsupported, 0, kMany},
    {"REGEXP_INSTR", nullptr, K::Unsupported, 0, kMany},
    {"REGEXP_COUNT", nullptr, K::Unsupported, 0, kMany},
    {"MONTHS_BETWEEN", nullptr, K::Unsupported, 0, kMany},
    {"NEXT_DAY", nullptr, K::Unsupported, 0, kMany},
    {"LISTAGG", nullptr, K::Unsupported, 0, kMany},
    {"WM_CONCAT", nullptr, K::Unsupported, 0, kMany},
    {"MEDIAN", nullptr, K::Unsupported, 0, kMany},
    {"STDDEV", nullptr, K::Unsupported, 0, kMany},
    {"VARIANCE", nullptr, K::Unsupported, 0, kMany},
    {"SYS_GUID", nullptr, K::Unsupported, 0, kMany},
    {"SYS_CONTEXT", nullptr, K::Unsupported, 0, kMany},
    {"USERENV", nullptr, K::Unsupported, 0, kMany},
    {"TO_TIMESTAMP", nullptr, K::Unsupported, 0, kMany},
    {"NUMTODSINTERVAL", nullptr, K::Unsupported, 0, kMany},
    {"NUMTOYMINTERVAL", nullptr, K::Unsupported, 0, kMany},
    {"SOUNDEX", nullptr, K::Unsupported, 0, kMany},
    {"DUMP", nullptr, K::Unsupported, 0, kMany},
    {"VSIZE", nullptr, K::Unsupported, 0, kMany},
    {"BITAND", nullptr, K::Unsupported, 0, kMany},
    {"NLSSORT", nullptr, K::Unsupported, 0, kMany},
    {"NLS_UPPER", nullptr, K::Unsupported, 0, kMany},
    {"NLS_LOWER", nullptr, K::Unsupported, 0, kMany},
    {"CONVERT", nullptr, K::Unsupported, 0, kMany},
    {"RAWTOHEX", nullptr, K::Unsupported, 0, kMany},
    {"HEXTORAW", nullptr, K::Unsupported, 0, kMany},
    {"EMPTY_BLOB", nullptr, K::Unsupported, 0, kMany},
    {"EMPTY_CLOB", nullptr, K::Unsupported, 0, kMany},
    {"TO_CLOB", nullptr, K::Unsupported, 0, kMany},
    {"LNNVL", nullptr, K::Unsupported, 0, kMany},
    {"EXP", nullptr, K::Unsupported, 0, kMany},
    {"LN", nullptr, K::Unsupported, 0, kMany},
    {"LOG", nullptr, K::Unsupported, 0, kMany},
    {"ORA_HASH", nullptr, K::Unsupported, 0, kMany},
    {"GROUPING", nullptr, K::Unsupported, 0, kMany},
    {"RATIO_TO_REPORT", nullptr, K::Unsupported, 0, kMany},
    {"NTH_VALUE", nullptr, K::Unsupported, 0, kMany},
    {"XMLAGG", nullptr, K::Unsupported, 0, kMany},
    {"XMLELEMENT", nullptr, K::Unsupported, 0, kMany},
};

}  // namespace

const BuiltinFunction* findBuiltin(const QString& upperName) {
    // A function-local static, built once on the first call. C++ guarantees this initialisation
    // runs once even with concurrent callers. The stored pointers point into kBuiltins, which has
    // static storage, so they outlive the map.
    static const QHash<QString, const BuiltinFunction*> index = [] {
        QHash<QString, const BuiltinFunction*> map;
        for (const auto& f : kBuiltins) {
            // QHash::insert replaces an existing key, so if a name were listed twice, the later
            // entry would win.
            map.insert(QString::fromLatin1(f.oracleName), &f);
        }
        return map;
    }();
    // The lookup is case-sensitive: "nvl" returns nullptr, so callers must upper-case the name
    // first. Unknown names also return nullptr.
    return index.value(upperName, nullptr);
}

}  // namespace server::dialect::detail
