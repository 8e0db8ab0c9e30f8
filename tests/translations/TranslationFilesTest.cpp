/*
 * Checks the translation sources in the translations folder under KORVA_SOURCE_DIR against each
 * other and against the compiled files embedded in the library. readTs turns each .ts file into
 * flat messages tagged with their context. The first test requires every message to be finished
 * and non-blank, to keep its source's placeholders and accelerator, and to appear once, and it
 * requires the es and en files of each prefix to hold the same keys. The second test compares what
 * arquivosTraducao lists with the .ts files on disk.
 */
#include "translations/Language.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>

namespace {

struct Message {
    QString context;
    QString source;
    QString translation;
    QString type;  // "unfinished", "obsolete", "vanished" or empty
};

QDir translationsFolder() {
    return QDir(qEnvironmentVariable("KORVA_SOURCE_DIR") + QStringLiteral("/translations"));
}

// A message is recorded only when its translation element is read, so its source element must come
// first; context is the text of the last name element met. The language attribute of the root TS
// element is written through language.
std::vector<Message> readTs(const QString& path, QString* language) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QXmlStreamReader xml(&file);
    std::vector<Message> messages;
    QString context;
    Message current;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            continue;
        }
        const auto name = xml.name();
        if (name == QLatin1String("TS")) {
            *language = xml.attributes().value(QLatin1String("language")).toString();
        } else if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            // Starting a fresh Message stops a source from the previous message carrying over.
            current = Message{context, {}, {}, {}};
        } else if (name == QLatin1String("source")) {
            current.source = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            current.type = xml.attributes().value(QLatin1String("type")).toString();
            current.translation = xml.readElementText();
            messages.push_back(current);
        }
    }
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return messages;
}

QSet<QString> placeholders(const QString& text) {
    // Placeholders are gathered as a set, so order and repetition don't count: "%1 of %1" and "%1"
    // compare equal.
    static const QRegularExpression marker(QStringLiteral("%\\d+"));
    QSet<QString> found;
    for (const auto& m : marker.globalMatch(text)) {
        found.insert(m.captured());
    }
    return found;
}

bool hasAccelerator(const QString& text) {
    // An ampersand counts only before a character that is neither another ampersand nor
    // whitespace, so "&Save" has one, while "&&" and "a & b" don't.
    static const QRegularExpression accelerator(QStringLiteral("&[^&\\s]"));
    return text.contains(accelerator);
}

}  // namespace

// Every text of every screen has a finished Spanish and English translation that keeps the
// source's placeholders and keyboard accelerator, and both languages cover the same texts.
TEST(TranslationFiles, EveryTextIsTranslatedInBothLanguages) {
    const QDir folder = translationsFolder();
    const QStringList files = folder.entryList({QStringLiteral("*.ts")}, QDir::Files);
    ASSERT_FALSE(files.isEmpty()) << folder.path().toStdString();
    std::map<QString, std::map<QString, QSet<QString>>> keysByFolderAndLanguage;
    // For a file name like main_es.ts, group 1 is the prefix and group 2 is the language.
    static const QRegularExpression namePattern(QStringLiteral("^(\\w+)_(es|en)\\.ts$"));
    for (const QString& name : files) {
        const QRegularExpressionMatch parts = namePattern.match(name);
        ASSERT_TRUE(parts.hasMatch()) << "unexpected file name " << name.toStdString();
        QString language;
        const std::vector<Message> messages = readTs(folder.filePath(name), &language);
        // startsWith lets a language attribute such as es_ES match the es suffix.
        EXPECT_TRUE(language.startsWith(parts.captured(2))) << name.toStdString();
        QSet<QString>& keys = keysByFolderAndLanguage[parts.captured(1)][parts.captured(2)];
        for (const Message& m : messages) {
            const std::string where =
                (name + QStringLiteral(": ") + m.context + QStringLiteral(" / ") + m.source)
                    .toStdString();
            EXPECT_TRUE(m.type.isEmpty()) << where << " is " << m.type.toStdString();
            EXPECT_FALSE(m.translation.trimmed().isEmpty()) << where;
            EXPECT_EQ(placeholders(m.source), placeholders(m.translation)) << where;
            EXPECT_EQ(hasAccelerator(m.source), hasAccelerator(m.translation)) << where;
            // The NUL separator keeps context "a" with source "bc" apart from context "ab" with
            // source "c".
            EXPECT_FALSE(keys.contains(m.context + QChar(0) + m.source)) << where << " twice";
            keys.insert(m.context + QChar(0) + m.source);
        }
    }
    for (const auto& [prefix, languages] : keysByFolderAndLanguage) {
        // ASSERT ends the test if a prefix has only one language, before at() could throw.
        ASSERT_EQ(languages.size(), 2u) << prefix.toStdString() << " lacks a language";
        EXPECT_EQ(languages.at(QStringLiteral("es")), languages.at(QStringLiteral("en")))
            << prefix.toStdString();
    }
}

// Each translation file is compiled into the library and found for its language.
TEST(TranslationFiles, AreEmbeddedForTheirLanguage) {
    const QDir folder = translationsFolder();
    struct Case {
        int language;
        const char* suffix;
    };
    for (const Case& c : {Case{IdiomaEspanhol, "_es"}, Case{IdiomaIngles, "_en"}}) {
        QStringList expected;
        for (const QString& ts : folder.entryList(
                 {QStringLiteral("*") + QLatin1String(c.suffix) + QStringLiteral(".ts")},
                 QDir::Files, QDir::Name)) {
            // Names are sorted as arquivosTraducao sorts its own listing, so the two lists compare
            // in order.
            expected << QStringLiteral(":/i18n/") + QFileInfo(ts).completeBaseName() +
                            QStringLiteral(".qm");
        }
        EXPECT_EQ(arquivosTraducao(c.language), expected);
        for (const QString& qm : arquivosTraducao(c.language)) {
            QFile file(qm);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qm.toStdString();
            // Opening proves the file is embedded, and the size bound rejects an empty or
            // near-empty file.
            EXPECT_GT(file.size(), 16) << qm.toStdString();
        }
    }
    // Portuguese has no translation files, since the screens are written in it.
    EXPECT_TRUE(arquivosTraducao(IdiomaPortugues).isEmpty());
}
