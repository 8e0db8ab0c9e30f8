#pragma once

#include "platform/Result.h"
#include "platform/db/Query.h"

#include <QString>

#include <memory>

// The reading thread's own statements: independent copies (own parameters, own rows) of the
// station's statements of the same names, on one named connection. `Q_Parametros` is the
// thread's copy of the screen's production parameters, so that the thread re-reads them
// without touching the screen's statement.
struct TConsultasLeitura {
    explicit TConsultasLeitura(const QString& banco);
    TConsultasLeitura(const TConsultasLeitura&) = delete;
    TConsultasLeitura& operator=(const TConsultasLeitura&) = delete;

    platform::db::Query Q_DetalhesProduto;
    platform::db::Query Q_OrdemProducao;
    platform::db::Query Q_Prioridade_OP;
    platform::db::Query Q_OrdemProducaoDefault;
    platform::db::Query Q_InsereLoteEntrada;
    platform::db::Query Q_Tara;
    platform::db::Query Q_Aux;
    platform::db::Query Q_InsereProducao_Automatica;
    platform::db::Query Q_Layout_Ordem;
    platform::db::Query Q_Layout;
    platform::db::Query Q_Balanca;
    platform::db::Query Q_ListaBalanca;
    platform::db::Query Q_LinhaProducao;
    platform::db::Query Q_ValidarEtiqueta;
    platform::db::Query Q_DestinoOP;
    platform::db::Query Q_LoteSeparacao;
    platform::db::Query Q_PreEtiquetaQtdAmostra;
    platform::db::Query Q_PreEtiqueta;
    platform::db::Query Q_BuscaOPAtiva;
    platform::db::Query Q_InsereLoteSeparacao;
    platform::db::Query Q_AlteraPreEtiqueta;
    platform::db::Query Q_Parametros;
};

// Makes the thread's statement copies on the connection of that name, each with its statement
// text; an error when no connection of that name exists.
platform::Result<std::unique_ptr<TConsultasLeitura>> CriaQuerys(
    const QString& banco = QStringLiteral("Data_Base"));

// The statement texts, in the server's Oracle dialect.
namespace ConsultasLeitura {
QString Q_DetalhesProduto();
QString Q_OrdemProducao();
QString Q_Prioridade_OP();
QString Q_OrdemProducaoDefault();
QString Q_InsereLoteEntrada();
QString Q_Tara();
QString Q_InsereProducao_Automatica();
QString Q_Layout_Ordem();
QString Q_Layout();
QString Q_Balanca();
QString Q_ListaBalanca();
QString Q_LinhaProducao();
QString Q_ValidarEtiqueta();
QString Q_DestinoOP();
QString Q_LoteSeparacao();
QString Q_PreEtiquetaQtdAmostra();
QString Q_PreEtiqueta();
QString Q_BuscaOPAtiva();
QString Q_InsereLoteSeparacao();
QString Q_AlteraPreEtiqueta();
}  // namespace ConsultasLeitura
