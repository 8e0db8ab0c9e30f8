#pragma once

#include "platform/db/Value.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QVariant>

#include <optional>

// Small, repeated exchanges with the ERP's database and the workstation. Each routine runs one
// statement on its own statement object (on "Data_Base" unless a connection is named), copies
// out the result and lets the statement go before returning, also when it fails. They hold no
// state, so every thread of the station may call them.

// The server's date and time.
QDateTime DataHoraServidor();

// The next value of a sequence ("KORVA_PCP.SQ_NUMERO_CAIXA"); the name is trimmed. Any failure
// raises "Sequence <name> não existe!".
double ProximoValorSequence(const QString& sequencia);

// Empties one key of the key table KORVA.CLAUSULA_IN.
void LimpaClausulaIn(int chave);
// Adds a value under a key of KORVA.CLAUSULA_IN, in the column of its type: small integers and
// floats in NUMERO, dates in DATA, text in CARACTER. Any other type (a boolean, a 64-bit
// integer, ...) raises "Tipo de dado inválido!" before anything is sent.
void InsereClausulaIn(int chave, const QVariant& valor);

// A column of the module-wide configuration KORVA.CONFIG_KORVA; null when it has no row.
platform::db::Value ValorConfiguracao(const QString& coluna);

// The first column of the first row of "SELECT <expressao> FROM <tabela> WHERE <chave> = :1"
// (and "AND (<condicao>)" when given), the key bound as text; null when there is no row.
platform::db::Value BuscaValor(const QString& tabela, const QString& expressao,
                               const QString& colunaChave, const QVariant& valorChave,
                               const QString& condicaoExtra = QString());

// The database user of the session.
QString UsuarioAtual();
// The session's company.
int EmpresaAtual();
// The company's name in upper case; "<Todas>" for a code of 0 or less (no statement is sent);
// empty when the company does not exist.
QString NomeEmpresa(double codigoEmpresa);
// The current company's logo; none when there is no row, no picture, or anything fails.
std::optional<QImage> LogotipoEmpresa();
// Stamps an export layout as used, on the named connection.
void SetarDataUtilizacaoLayout(const QString& conexao, double idLayout);

// The name of this station, upper case: the remote-desktop client's name when usable, else the
// computer's name.
QString NomeEstacao();

// Pairs of hexadecimal digits read as UTF-16 little-endian text; an odd trailing digit or byte
// is ignored.
QString HexParaUnicode(const QString& hex);
