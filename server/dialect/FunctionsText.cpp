/*
 * Implements Oracle's character functions SUBSTR, INSTR, LPAD, RPAD, TRIM, LTRIM, RTRIM, REPLACE,
 * UPPER, LOWER and LENGTH over Value arguments. Each public function first returns null when a
 * given argument is null or empty text, converts arguments with textOf and integerArgument, and
 * ends with textValue so that an empty result is null again. Positions and lengths are counted in
 * characters through Chars, which maps character indexes to UTF-16 offsets only when the text
 * holds a surrogate. Searches run on the raw UTF-16 text, and their hits are mapped back to
 * character indexes.
 */
#include "server/dialect/Functions.h"

#include "server/dialect/FunctionsSupport.h"

#include <algorithm>
#include <vector>

namespace server::dialect {

using namespace detail;

namespace {

// A text counted in characters as Oracle counts them: a character outside the Basic
// Multilingual Plane (two UTF-16 units) is one character. Texts without such characters,
// nearly all of them, are indexed directly.
class Chars {
public:
    // Scanning for a high surrogate first keeps offsets_ empty for ordinary text, so that every
    // index then equals its UTF-16 offset with no table.
    explicit Chars(QString text) : text_(std::move(text)) {
        const QChar* data = text_.constData();
        const qsizetype n = text_.size();
        bool pairs = false;
        for (qsizetype i = 0; i < n; ++i) {
            if (data[i].isHighSurrogate()) {
                pairs = true;
                break;
            }
        }
        if (pairs) {
            for (qsizetype i = 0; i < n; ++i) {
                offsets_.push_back(i);
                // A pair takes one entry, and a lone surrogate gets an entry of its own. For "a",
                // an emoji, "b" (units 0 to 3) offsets_ is 0,1,3,4, so size() is 3 and offset(2)
                // is 3.
                if (data[i].isHighSurrogate() && i + 1 < n && data[i + 1].isLowSurrogate()) {
                    ++i;
                }
            }
            // The final entry n lets offset(size()) mark the end, which mid and at rely on for the
            // last character.
            offsets_.push_back(n);
        }
    }

    const QString& text() const { return text_; }
    qsizetype size() const {
        return offsets_.empty() ? text_.size() : static_cast<qsizetype>(offsets_.size()) - 1;
    }
    // The UTF-16 offset of character `index` (0 <= index <= size()).
    qsizetype offset(qsizetype index) const {
        return offsets_.empty() ? index : offsets_[static_cast<std::size_t>(index)];
    }
    // The character index of a UTF-16 offset that starts a character.
    qsizetype indexOf16(qsizetype offset16) const {
        if (offsets_.empty()) {
            return offset16;
        }
        // lower_bound returns the index of the entry equal to an offset that starts a character;
        // an offset inside a pair would give the next character's index.
        return std::lower_bound(offsets_.begin(), offsets_.end(), offset16) - offsets_.begin();
    }
    QString mid(qsizetype from, qsizetype count) const {
        return text_.mid(offset(from), offset(from + count) - offset(from));
    }
    // One character as a string of one or two UTF-16 units.
    QStringView at(qsizetype index) const {
        return QStringView(text_).sliced(offset(index), offset(index + 1) - offset(index));
    }

private:
    QString text_;
    std::vector<qsizetype> offsets_;
};

// Compares whole characters, so a surrogate pair in the set matches only the same pair in the
// text.
bool inSet(QStringView ch, const Chars& set) {
    for (qsizetype k = 0; k < set.size(); ++k) {
        if (set.at(k) == ch) {
            return true;
        }
    }
    return false;
}

Value trimSides(const Value& s, const std::optional<Value>& set, const Nls& nls, bool left,
                bool right) {
    if (isNullish(s) || isNullish(set)) {
        return Value();
    }
    const Chars text(textOf(s, nls));
    // Without a set only blanks are removed; TRIM always takes this path.
    const Chars removable(set ? textOf(*set, nls) : QStringLiteral(" "));
    qsizetype begin = 0;
    qsizetype end = text.size();
    if (left) {
        while (begin < end && inSet(text.at(begin), removable)) {
            ++begin;
        }
    }
    if (right) {
        // end stays above begin, so a text made only of removable characters ends as an empty
        // slice, which textValue turns into null.
        while (end > begin && inSet(text.at(end - 1), removable)) {
            --end;
        }
    }
    return textValue(text.mid(begin, end - begin));
}

Value pad(const Value& s, const Value& length, const std::optional<Value>& padding, const Nls& nls,
          bool left) {
    if (isNullish(s) || isNullish(length) || isNullish(padding)) {
        return Value();
    }
    // Oracle's padding stops at the longest text SQL holds, without an error.
    const std::int64_t n =
        std::min(integerArgument(length, nls), static_cast<std::int64_t>(kMaxTextLength));
    // A length of zero or less gives null. The length is also capped at kMaxTextLength characters,
    // so LPAD(x, 5000) yields 4000 characters.
    if (n <= 0) {
        return Value();
    }
    const Chars text(textOf(s, nls));
    // A text that is already long enough is cut to n characters from the left, for LPAD as well as
    // RPAD.
    if (text.size() >= n) {
        return textValue(text.mid(0, n));
    }
    const Chars filler(padding ? textOf(*padding, nls) : QStringLiteral(" "));
    QString fill;
    const qsizetype missing = n - text.size();
    // The filler repeats from its first character and is cut where the space runs out: LPAD('7',
    // 4, 'ab') fills three characters with 'aba' and gives 'aba7'.
    for (qsizetype k = 0; k < missing; ++k) {
        fill += filler.at(k % filler.size());
    }
    return textValue(left ? fill + text.text() : text.text() + fill);
}

}  // namespace

Value substr(const Value& s, const Value& position, const std::optional<Value>& length,
             const Nls& nls) {
    if (isNullish(s) || isNullish(position) || isNullish(length)) {
        return Value();
    }
    const Chars text(textOf(s, nls));
    std::int64_t start = integerArgument(position, nls);
    const std::int64_t size = text.size();
    // Position 0 counts as 1. A negative position counts from the end: SUBSTR('hello', -3) gives
    // start 5 - 3 + 1 = 3 and returns 'llo', while -6 falls before the start and gives null.
    if (start == 0) {
        start = 1;
    } else if (start < 0) {
        start = size + start + 1;
        if (start < 1) {
            return Value();
        }
    }
    if (start > size) {
        return Value();
    }
    std::int64_t count = size - start + 1;
    // A length below 1 gives null; a length reaching past the text's end is cut to what remains.
    if (length) {
        const std::int64_t wanted = integerArgument(*length, nls);
        if (wanted < 1) {
            return Value();
        }
        count = std::min(count, wanted);
    }
    return textValue(text.mid(start - 1, count));
}

Value instr(const Value& s, const Value& sub, const std::optional<Value>& position,
            const std::optional<Value>& occurrence, const Nls& nls) {
    if (isNullish(s) || isNullish(sub) || isNullish(position) || isNullish(occurrence)) {
        return Value();
    }
    const std::int64_t from = position ? integerArgument(*position, nls) : 1;
    const std::int64_t nth = occurrence ? integerArgument(*occurrence, nls) : 1;
    // The occurrence is checked before the position, so a bad occurrence fails even when the
    // position is 0.
    if (nth <= 0) {
        throw DbError(QStringLiteral("ORA-01428: argument '%1' is out of range").arg(nth));
    }
    // Position 0 finds nothing, unlike SUBSTR where 0 counts as 1.
    if (from == 0) {
        return Value::fromInteger(0);
    }
    const Chars text(textOf(s, nls));
    const QString needle = textOf(sub, nls);
    const std::int64_t size = text.size();
    std::int64_t found = 0;
    if (from > 0) {
        if (from > size) {
            return Value::fromInteger(0);
        }
        // The search starts at the UTF-16 offset of the starting character, and each hit is
        // converted back to a 1-based character position.
        qsizetype at16 = text.offset(from - 1);
        while (true) {
            const qsizetype hit = text.text().indexOf(needle, at16);
            if (hit < 0) {
                return Value::fromInteger(0);
            }
            if (++found == nth) {
                return Value::fromInteger(text.indexOf16(hit) + 1);
            }
            // Occurrences may overlap: the next search starts one character further.
            at16 = text.offset(text.indexOf16(hit) + 1);
        }
    }
    // A negative position counts from the end and searches backwards from there.
    std::int64_t start = size + from;  // character index the match may start at, at most
    // A negative position reaching further back than the text's length leaves no place to start,
    // so the result is 0.
    if (start < 0) {
        return Value::fromInteger(0);
    }
    // For example, INSTR('abab', 'ab', -1) gives start 4 - 1 = 3; lastIndexOf finds the match at
    // 2, and the result is 3.
    while (start >= 0) {
        const qsizetype hit = text.text().lastIndexOf(needle, text.offset(start));
        if (hit < 0) {
            return Value::fromInteger(0);
        }
        const qsizetype index = text.indexOf16(hit);
        if (++found == nth) {
            return Value::fromInteger(index + 1);
        }
        // The next backward search ends one character before this match, so overlapping matches
        // count here just as in the forward search.
        start = index - 1;
    }
    return Value::fromInteger(0);
}

Value lpad(const Value& s, const Value& length, const std::optional<Value>& padding,
           const Nls& nls) {
    return pad(s, length, padding, nls, true);
}

Value rpad(const Value& s, const Value& length, const std::optional<Value>& padding,
           const Nls& nls) {
    return pad(s, length, padding, nls, false);
}

Value trim(const Value& s, const Nls& nls) {
    return trimSides(s, std::nullopt, nls, true, true);
}

Value ltrim(const Value& s, const std::optional<Value>& set, const Nls& nls) {
    return trimSides(s, set, nls, true, false);
}

Value rtrim(const Value& s, const std::optional<Value>& set, const Nls& nls) {
    return trimSides(s, set, nls, false, true);
}

Value replace(const Value& s, const Value& search, const std::optional<Value>& replacement,
              const Nls& nls) {
    if (isNullish(s)) {
        return Value();
    }
    QString text = textOf(s, nls);
    // A null search string leaves the text unchanged, while a missing or null replacement removes
    // every match.
    if (isNullish(search)) {
        return textValue(text);
    }
    const QString with =
        replacement && !isNullish(*replacement) ? textOf(*replacement, nls) : QString();
    const QString what = textOf(search, nls);
    // Only a replacement longer in UTF-16 units can make the text grow, so the count is skipped
    // otherwise.
    if (with.size() > what.size()) {
        // The result's length is known before it is built, so a text that would grow beyond
        // the limit is refused without ever being made.
        qsizetype hits = 0;
        // Matches are counted without overlap, each search stepping past the previous match.
        for (qsizetype at = text.indexOf(what); at >= 0;
             at = text.indexOf(what, at + what.size())) {
            ++hits;
        }
        const qsizetype length = characterCount(text);
        // For example, 3990 characters with 11 matches of 'a' replaced by 'ab' gives 4001, which
        // fails with ORA-01489.
        checkTextGrowth(length + hits * (characterCount(with) - characterCount(what)), length);
    }
    text.replace(what, with, Qt::CaseSensitive);
    return textValue(text);
}

Value upper(const Value& s, const Nls& nls) {
    if (isNullish(s)) {
        return Value();
    }
    return textValue(textOf(s, nls).toUpper());
}

Value lower(const Value& s, const Nls& nls) {
    if (isNullish(s)) {
        return Value();
    }
    return textValue(textOf(s, nls).toLower());
}

Value length(const Value& s, const Nls& nls) {
    if (isNullish(s)) {
        return Value();
    }
    // Counts characters through Chars, so a surrogate pair counts once.
    return Value::fromInteger(Chars(textOf(s, nls)).size());
}

}  // namespace server::dialect
