#include "translations/Language.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>
#include <vector>

namespace {

struct LanguageState {
    int current = IdiomaPortugues;
    std::vector<std::unique_ptr<QTranslator>> installed;
};

LanguageState& state() {
    static LanguageState s;
    return s;
}

int normalised(int language) {
    return (language == IdiomaEspanhol || language == IdiomaIngles) ? language : IdiomaPortugues;
}

QString suffixOf(int language) {
    switch (normalised(language)) {
        case IdiomaEspanhol:
            return QStringLiteral("es");
        case IdiomaIngles:
            return QStringLiteral("en");
        default:
            return {};
    }
}

// The locale of a language: Brazilian Portuguese, Spanish, American English.
QLocale localeOf(int language) {
    switch (normalised(language)) {
        case IdiomaEspanhol:
            return QLocale(QLocale::Spanish, QLocale::Spain);
        case IdiomaIngles:
            return QLocale(QLocale::English, QLocale::UnitedStates);
        default:
            return QLocale(QLocale::Portuguese, QLocale::Brazil);
    }
}

// The language part of the locale's name ("pt", "es", "en").
QString qtLanguageOf(int language) {
    return localeOf(language).name().section(u'_', 0, 0);
}

}  // namespace

QStringList arquivosTraducao(int language) {
    const QString suffix = suffixOf(language);
    if (suffix.isEmpty()) {
        return {};
    }
    const QDir dir(QStringLiteral(":/i18n"));
    QStringList files;
    const QStringList names = dir.entryList({QStringLiteral("*_") + suffix + QStringLiteral(".qm")},
                                            QDir::Files, QDir::Name);
    for (const QString& name : names) {
        files << dir.filePath(name);
    }
    return files;
}

void removerTraducoes() {
    LanguageState& s = state();
    for (auto& translator : s.installed) {
        QCoreApplication::removeTranslator(translator.get());
    }
    s.installed.clear();
    s.current = IdiomaPortugues;
}

void aplicarIdioma(int language) {
    LanguageState& s = state();
    const int wanted = normalised(language);
    removerTraducoes();
    s.current = wanted;
    // Month and day names of the calendar and Qt's number texts follow the screens' language.
    QLocale::setDefault(localeOf(wanted));

    QStringList files = arquivosTraducao(wanted);
    // Qt's own texts (standard buttons, the print dialog) follow the same language; Debian
    // ships them in qt6-translations-l10n.
    const QString qtFile = QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                           QStringLiteral("/qtbase_") + localeOf(wanted).name() +
                           QStringLiteral(".qm");
    const QString qtLanguageFile = QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                                   QStringLiteral("/qtbase_") + qtLanguageOf(wanted) +
                                   QStringLiteral(".qm");
    if (QFileInfo::exists(qtFile)) {
        files << qtFile;
    } else if (QFileInfo::exists(qtLanguageFile)) {
        files << qtLanguageFile;
    }
    for (const QString& file : files) {
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(file) && QCoreApplication::installTranslator(translator.get())) {
            s.installed.push_back(std::move(translator));
        }
    }
    if (s.installed.empty() && QCoreApplication::instance() != nullptr) {
        // Portuguese is the language the screens are written in. Removing the translators
        // already sent LanguageChange when there were any; send it anyway so that a screen
        // that drew its texts under another language catches up.
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
    }
}

int idiomaAtual() {
    return state().current;
}
