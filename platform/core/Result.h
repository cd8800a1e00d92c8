#pragma once
// Outcome of a core operation: success, or the exact message the ui shows.
#include <QString>
#include <utility>

struct Result {
    bool ok = true;
    QString message;

    static Result Ok() { return {}; }
    static Result Fail(QString text) { return Result{false, std::move(text)}; }
    explicit operator bool() const { return ok; }
};
