/*
 * Splits a command line into flags, valued options and positional arguments against caller-given
 * name lists, stopping with an error at the first unknown option or valued option without its
 * value.
 */
#include "host/Arguments.h"

#include <QRegularExpression>

namespace host {

namespace {

// The option name of an argument that looks like an option, else an empty text.
QString optionName(const QString& arg) {
    // Only "--" with a letter then letters, digits or dashes, or "-" with one letter, is an
    // option; "--x=1", "-ab" or "-- comment" stay positional.
    static const QRegularExpression pattern(
        QStringLiteral("^(?:--([A-Za-z][A-Za-z0-9-]*)|-([A-Za-z]))$"));
    const auto match = pattern.match(arg);
    if (!match.hasMatch()) {
        return {};
    }
    return match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
}

}  // namespace

QString Arguments::value(const QString& name, const QString& fallback) const {
    const auto found = values.find(name);
    return found == values.end() ? fallback : found->second;
}

Arguments parseArguments(const QStringList& args, const QStringList& valued,
                         const QStringList& flags) {
    Arguments parsed;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QStringLiteral("--")) {
            parsed.positional += args.mid(i + 1);
            break;
        }
        const QString name = optionName(a);
        if (name.isEmpty()) {
            parsed.positional << a;
            continue;
        }
        // Flags are checked first, so a name in both lists is taken as a flag and consumes no
        // value.
        if (flags.contains(name)) {
            parsed.flags.insert(name);
            continue;
        }
        if (!valued.contains(name)) {
            parsed.error = QStringLiteral("unknown option %1").arg(a);
            return parsed;
        }
        if (i + 1 >= args.size()) {
            parsed.error = QStringLiteral("option %1 needs a value").arg(a);
            return parsed;
        }
        // The next argument is the value whatever it looks like, so "-f --" reads "--" as the
        // value; a repeated option keeps its last value.
        parsed.values[name] = args[++i];
    }
    return parsed;
}

bool asksForHelp(const QStringList& args) {
    for (const QString& a : args) {
        if (a == QStringLiteral("--")) {
            return false;
        }
        if (a == QStringLiteral("--help") || a == QStringLiteral("-h")) {
            return true;
        }
    }
    return false;
}

}  // namespace host
