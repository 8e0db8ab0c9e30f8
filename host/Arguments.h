#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <set>

namespace host {

// A command line cut into options and positional arguments.
struct Arguments {
    std::map<QString, QString> values;  // "--name value" and "-x value", by name without dashes
    std::set<QString> flags;            // options without a value that were given
    QStringList positional;
    QString error;  // the first problem found; empty when the line is well formed

    bool has(const QString& name) const { return values.count(name) > 0; }
    QString value(const QString& name, const QString& fallback = {}) const;
    bool flag(const QString& name) const { return flags.count(name) > 0; }
};

// Cuts `args`. Only an argument that looks like an option ("--name" or "-x", letters, digits
// and dashes) is taken for one, so a SQL statement that starts with a "--" comment stays a
// positional argument; "--" alone ends the options. `valued` and `flags` list the known
// option names without dashes; any other option is an error, as is a valued option without
// its value.
Arguments parseArguments(const QStringList& args, const QStringList& valued,
                         const QStringList& flags = {});

// Whether the command line asks for help ("--help" or "-h" among the options).
bool asksForHelp(const QStringList& args);

}  // namespace host
