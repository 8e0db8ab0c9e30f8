#pragma once

#include "server/dialect/FunctionsDateFormat.h"
#include "server/dialect/FunctionsNumberFormat.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

// Format models parsed once and kept per thread, since the same few models are applied to
// every row of a statement.
namespace server::dialect::detail {

class ParsedModel {
public:
    explicit ParsedModel(const QString& text);

    const QString& text() const { return text_; }
    bool isNumber() const { return number_.has_value(); }
    bool isDate() const { return date_.has_value(); }
    const NumberFormat& number() const;            // throws ORA-01481 unless isNumber()
    const std::vector<DateToken>& tokens() const;  // throws ORA-01821 unless isDate()
    // The error for a model that is neither: ORA-01481 when it looks like a number model.
    [[noreturn]] void failUnknown() const;

private:
    QString text_;
    std::optional<NumberFormat> number_;
    std::optional<std::vector<DateToken>> date_;
};

std::shared_ptr<const ParsedModel> parsedModel(const QString& model);
// A model that must be a date model (ORA-01821 otherwise).
std::shared_ptr<const ParsedModel> dateModel(const QString& model);

}  // namespace server::dialect::detail
