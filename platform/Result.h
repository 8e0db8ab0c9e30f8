#pragma once

#include <QString>

#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>

namespace platform {

// The outcome of a factory or a fallible operation: either a value or the text of the error.
// Factories hand back a Result so that a caller never holds a half-built object.
template <typename T>
class Result {
public:
    Result(T value) : state_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
    static Result failure(QString error) { return Result(Error{std::move(error)}); }

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }

    const QString& error() const {
        static const QString none;
        const auto* e = std::get_if<Error>(&state_);
        return e ? e->text : none;
    }
    T& value() & {
        check();
        return std::get<T>(state_);
    }
    const T& value() const& {
        check();
        return std::get<T>(state_);
    }
    T&& value() && {
        check();
        return std::get<T>(std::move(state_));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

private:
    struct Error {
        QString text;
    };
    explicit Result(Error e) : state_(std::move(e)) {}
    void check() const {
        if (!ok()) {
            throw std::logic_error("Result holds an error: " + error().toStdString());
        }
    }
    std::variant<T, Error> state_;
};

}  // namespace platform
