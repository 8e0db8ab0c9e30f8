#pragma once

// Oracle's built-in functions as the translator knows them. Internal to the translator.

#include <QString>

namespace server::dialect::detail {

struct BuiltinFunction {
    enum class Kind {
        Engine,       // written as a call of the engine's function `engineName`
        Native,       // SQLite has it with Oracle's answers; written as it stands
        Aggregate,    // COUNT, SUM, ...: native, and an aggregate unless followed by OVER
        Analytic,     // ROW_NUMBER, LAG, ...: native, and needs an OVER clause
        Unsupported,  // an Oracle function the embedded server does not provide
    };
    const char* oracleName;
    const char* engineName;
    Kind kind;
    int minArgs;
    int maxArgs;
};

// The built-in function of that upper-case name, or nullptr when Oracle has none.
const BuiltinFunction* findBuiltin(const QString& upperName);

}  // namespace server::dialect::detail
