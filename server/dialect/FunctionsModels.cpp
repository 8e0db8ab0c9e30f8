/*
 * Keeps parsed format models in a per-thread list of up to 32, most recently used first, so the
 * same model text applied row after row is parsed once. A ParsedModel tries the number grammar and
 * then the date grammar, and its accessors throw the ORA error of the kind asked for when the text
 * is not that kind.
 */
#include "server/dialect/FunctionsModels.h"

#include <algorithm>

namespace server::dialect::detail {
namespace {

// A statement applies a handful of models; a small list per thread holds them all.
constexpr std::size_t kCacheSize = 32;

struct Cache {
    std::vector<std::shared_ptr<const ParsedModel>> entries;  // most recent first
};

bool looksLikeNumberModel(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return c == QLatin1Char('0') || c == QLatin1Char('9') || c == QLatin1Char('#') ||
               c == QLatin1Char('$');
    });
}

}  // namespace

// The date grammar is tried only when the number grammar fails, so a text both accept is a number
// model only.
ParsedModel::ParsedModel(const QString& text) : text_(text), number_(tryParseNumberFormat(text)) {
    if (!number_) {
        date_ = tryParseDateFormat(text);
    }
}

const NumberFormat& ParsedModel::number() const {
    if (!number_) {
        fail("ORA-01481: invalid number format model");
    }
    return *number_;
}

const std::vector<DateToken>& ParsedModel::tokens() const {
    if (!date_) {
        fail("ORA-01821: date format not recognized");
    }
    return *date_;
}

void ParsedModel::failUnknown() const {
    // Any 0, 9, # or $ picks the number-model error.
    if (looksLikeNumberModel(text_)) {
        fail("ORA-01481: invalid number format model");
    }
    fail("ORA-01821: date format not recognized");
}

std::shared_ptr<const ParsedModel> parsedModel(const QString& model) {
    thread_local Cache cache;
    auto& entries = cache.entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i]->text() == model) {
            std::shared_ptr<const ParsedModel> found = entries[i];
            if (i != 0) {
                // A hit is rotated to the front to keep the most-recently-used order.
                std::rotate(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(i),
                            entries.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            }
            return found;
        }
    }
    auto parsed = std::make_shared<const ParsedModel>(model);
    // A full list drops its least recently used entry; a caller still holding that shared_ptr
    // keeps the model alive.
    if (entries.size() == kCacheSize) {
        entries.pop_back();
    }
    entries.insert(entries.begin(), parsed);
    return parsed;
}

std::shared_ptr<const ParsedModel> dateModel(const QString& model) {
    auto parsed = parsedModel(model);
    parsed->tokens();  // ORA-01821 for a model that is no date model
    return parsed;
}

}  // namespace server::dialect::detail
