/*
 * Keeps the component translations read from an INI file as a list of sections, one per language
 * in file order, and copies the chosen section into atual_. Qt consults that copy through
 * translate once ativar has installed the object in the application. Selecting a language after a
 * reload is needed for the reload to show.
 */
#include "database/TraducaoComponentes.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

bool TraducaoComponentes::carregar(const QString& arquivo) {
    QFile file(arquivo);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return false;
    }
    // The sections are cleared only after the file opens, so a file that cannot be read leaves the
    // previous languages in place.
    secoes_.clear();
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            secoes_.emplace_back();
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        // Skips lines with no key (for example "=x") and lines that come before the first section.
        // A key that repeats within a section keeps its last value.
        if (eq <= 0 || secoes_.empty()) {
            continue;
        }
        secoes_.back().insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return true;
}

void TraducaoComponentes::selecionarIdioma(int indice) {
    // A position outside the loaded sections selects an empty map, so no text is translated.
    atual_ = indice >= 0 && indice < quantidadeIdiomas() ? secoes_[static_cast<size_t>(indice)]
                                                         : QHash<QString, QString>();
}

void TraducaoComponentes::ativar(bool ativo) {
    if (ativo == ativo_ || !QCoreApplication::instance()) {
        return;
    }
    ativo_ = ativo;
    if (ativo) {
        QCoreApplication::installTranslator(this);
    } else {
        QCoreApplication::removeTranslator(this);
    }
}

// Context, disambiguation and count are ignored, so a source text gets the same translation
// everywhere. An unknown text gives an empty string.
QString TraducaoComponentes::translate(const char*, const char* sourceText, const char*,
                                       int) const {
    if (!sourceText) {
        return {};
    }
    return atual_.value(QString::fromUtf8(sourceText));
}
