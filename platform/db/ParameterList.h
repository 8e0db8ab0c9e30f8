#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace platform::db {

// The `NAME=value` parameter list of a connection. Keys compare without case; the order of
// the lines is kept. As text it is one `NAME=value` line per entry.
class ParameterList {
public:
    ParameterList() = default;
    static ParameterList fromText(const QString& text);

    QString text() const;
    void setText(const QString& text);
    QStringList lines() const;

    bool contains(const QString& key) const;
    // The value of the first line with that key, empty when there is none.
    QString value(const QString& key) const;
    void setValue(const QString& key, const QString& value);
    void remove(const QString& key);
    void clear() { entries_.clear(); }
    bool isEmpty() const { return entries_.empty(); }
    int size() const { return static_cast<int>(entries_.size()); }

    bool operator==(const ParameterList&) const = default;

private:
    std::vector<std::pair<QString, QString>> entries_;
};

}  // namespace platform::db
