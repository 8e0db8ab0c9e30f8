/*
 * Ordered key=value entries read from and written as lines of text. Keys compare without case and
 * the first match wins, while order, duplicates and the key's original spelling are kept.
 */
#include "platform/db/ParameterList.h"

namespace platform::db {

ParameterList ParameterList::fromText(const QString& text) {
    ParameterList list;
    list.setText(text);
    return list;
}

QString ParameterList::text() const {
    return lines().join(QLatin1Char('\n'));
}

QStringList ParameterList::lines() const {
    QStringList out;
    out.reserve(size());
    for (const auto& [key, value] : entries_) {
        // A key read without '=' is written back as "key=".
        out << key + QLatin1Char('=') + value;
    }
    return out;
}

void ParameterList::setText(const QString& text) {
    entries_.clear();
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        // Chopping '\r' lets CRLF text parse the same as LF text.
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        if (line.isEmpty()) {
            continue;
        }
        // The split is at the first '=', so "SERVER NAME=a=b" gives the key "SERVER NAME" and the
        // value "a=b". A line with no '=' gets an empty value.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) {
            entries_.emplace_back(line, QString());
        } else {
            entries_.emplace_back(line.left(eq), line.mid(eq + 1));
        }
    }
}

bool ParameterList::contains(const QString& key) const {
    for (const auto& entry : entries_) {
        if (entry.first.compare(key, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

QString ParameterList::value(const QString& key) const {
    for (const auto& entry : entries_) {
        if (entry.first.compare(key, Qt::CaseInsensitive) == 0) {
            return entry.second;
        }
    }
    return {};
}

void ParameterList::setValue(const QString& key, const QString& value) {
    // Only the first match is updated, and its key spelling is kept; otherwise the entry is
    // appended at the end.
    for (auto& entry : entries_) {
        if (entry.first.compare(key, Qt::CaseInsensitive) == 0) {
            entry.second = value;
            return;
        }
    }
    entries_.emplace_back(key, value);
}

void ParameterList::remove(const QString& key) {
    // Every matching entry is erased, duplicates included.
    std::erase_if(entries_, [&](const auto& entry) {
        return entry.first.compare(key, Qt::CaseInsensitive) == 0;
    });
}

}  // namespace platform::db
