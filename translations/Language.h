#pragma once

#include <QString>
#include <QStringList>

// Language numbers handed over by the host: the screens are written in Portuguese and can be
// switched to Spanish or English.
enum Idioma { IdiomaPortugues = 1, IdiomaEspanhol = 2, IdiomaIngles = 3 };

// Makes `language` the language of every screen of the process: the translators of the other
// language are removed and those of this one installed, and every open widget receives
// QEvent::LanguageChange so that it retranslates its texts. Qt's own dialogs follow: Qt's
// translation of the language is installed too and the default locale (month and day names of
// the calendar) becomes pt_BR, es_ES or en_US. A number other than 2 or 3 selects Portuguese.
// Runs on the screen thread.
void aplicarIdioma(int language);

// Removes every translator aplicarIdioma installed, so that none stays in the application once
// the module that owns them is released; the screens are then in Portuguese.
void removerTraducoes();

// The language most recently applied (1 until aplicarIdioma is first called).
int idiomaAtual();

// The embedded translation files of a language, as resource paths (empty for Portuguese).
QStringList arquivosTraducao(int language);
