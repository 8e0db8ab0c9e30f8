#pragma once

#include "platform/db/Backend.h"

#include <QHash>
#include <QString>

#include <list>
#include <memory>

namespace platform::db {

// The statements a session keeps prepared, by their text; beyond its capacity the one used
// longest ago is dropped. Used with the session locked.
class StatementCache {
public:
    // The statement kept for `sql`, now the most recently used; null when none is kept.
    std::shared_ptr<StatementBackend> find(const QString& sql) {
        const auto found = index_.find(sql);
        if (found == index_.end()) {
            return nullptr;
        }
        lru_.splice(lru_.begin(), lru_, found.value());
        return found.value()->statement;
    }

    void keep(const QString& sql, std::shared_ptr<StatementBackend> statement) {
        lru_.push_front(Entry{sql, std::move(statement)});
        index_.insert(sql, lru_.begin());
        if (static_cast<int>(lru_.size()) > kCapacity) {
            index_.remove(lru_.back().sql);
            lru_.pop_back();
        }
    }

    void clear() {
        index_.clear();
        lru_.clear();
    }

private:
    static constexpr int kCapacity = 256;
    struct Entry {
        QString sql;
        std::shared_ptr<StatementBackend> statement;
    };
    std::list<Entry> lru_;
    QHash<QString, std::list<Entry>::iterator> index_;
};

}  // namespace platform::db
