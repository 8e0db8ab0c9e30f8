#pragma once

#include <clocale>
#include <string>

// Puts the C library's number format of the process under a comma-decimal locale for a scope,
// as Qt does from LANG on a station set to Brazilian Portuguese. `ativo()` tells whether such a
// locale is installed (./run setup generates pt_BR.UTF-8).
class NumerosComVirgula {
public:
    NumerosComVirgula() : anterior_(std::setlocale(LC_NUMERIC, nullptr)) {
        for (const char* nome : {"pt_BR.UTF-8", "pt_BR.utf8", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
            if (std::setlocale(LC_NUMERIC, nome) != nullptr) {
                ativo_ = true;
                break;
            }
        }
    }
    ~NumerosComVirgula() { std::setlocale(LC_NUMERIC, anterior_.c_str()); }
    NumerosComVirgula(const NumerosComVirgula&) = delete;
    NumerosComVirgula& operator=(const NumerosComVirgula&) = delete;
    bool ativo() const { return ativo_; }

private:
    std::string anterior_;
    bool ativo_ = false;
};
