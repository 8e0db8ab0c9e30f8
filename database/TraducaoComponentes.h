#pragma once

#include <QHash>
#include <QString>
#include <QTranslator>

// Translations of the components' own texts (standard buttons, editors, grid menus), read from
// an INI file of language sections. Each section is one language, in file order; its lines map
// a component text to the text to show instead.
class TraducaoComponentes : public QTranslator {
public:
    // Reads the file; false when it cannot be read.
    bool carregar(const QString& arquivo);
    int quantidadeIdiomas() const { return static_cast<int>(secoes_.size()); }
    // Selects the language by its position in the file, counting from 0.
    void selecionarIdioma(int indice);
    // Installs (or removes) the translator in the application.
    void ativar(bool ativo);
    bool ativo() const { return ativo_; }

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override;
    bool isEmpty() const override { return atual_.isEmpty(); }

private:
    std::vector<QHash<QString, QString>> secoes_;
    QHash<QString, QString> atual_;
    bool ativo_ = false;
};
