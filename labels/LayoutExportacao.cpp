/*
 * Prints a label through an export layout. The job's values are bound to the layout's own
 * statement. MontaSelectCampos turns the layout's field definitions into a select list that wraps
 * that statement, and each row of the wrapping query becomes text. Parameters bound on the first
 * statement are copied onto the wrapping one, and both open through AbrirConsultaLayout so the
 * read-only, time and row bounds apply. The text either goes straight to the printer port, or is
 * written to a new file in the print folder, handed to the spooler or port, and then deleted.
 * Every failure is shown to the operator and ends in false.
 */
#include "labels/LayoutExportacao.h"

#include "database/RotinasBanco.h"
#include "labels/GeraEtiquetaTesteira.h"
#include "labels/LimitesLayout.h"
#include "labels/ParametrosEtiqueta.h"
#include "labels/SaidaImpressora.h"
#include "labels/TextosEtiqueta.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/system/TempFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <functional>

using platform::db::DbError;
using platform::db::Query;
using platform::db::Value;

namespace {

// The folder of the print files: the system's temporary folder + "KORVA", created when missing.
QString pastaImpressao() {
    // An empty temporary folder falls back to /var/tmp. If mkpath cannot create the folder, the
    // problem shows up later, when opening the print file raises.
    QString base = platform::system::temporaryFolder();
    if (base.isEmpty()) {
        base = QStringLiteral("/var/tmp");
    }
    const QString pasta = base + QStringLiteral("/KORVA/");
    QDir().mkpath(pasta);
    return pasta;
}

// Both an invalid (unassigned) variant and a valid null variant count as empty.
bool ehNulo(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

// A job variant read "as a number": unassigned reads 0, null cannot be read.
QVariant comoNumero(const QVariant& v, const char* nome) {
    if (!v.isValid()) {
        return 0.0;
    }
    // A text that does not parse, such as "abc", fails the same way as null, and the message names
    // the parameter.
    bool ok = false;
    const double n = v.toDouble(&ok);
    if (v.isNull() || !ok) {
        throw DbError(TextoEtiqueta("O valor de %1 está vazio e não pode ser lido como número.")
                          .arg(QLatin1String(nome)));
    }
    return n;
}

QVariant comoTexto(const QVariant& v) {
    return ehNulo(v) ? QString() : v.toString();
}

// Maps a looked-up database value to a variant. Null becomes an invalid variant, a string stays
// text, and every other kind is read as a float.
QVariant variante(const Value& v) {
    if (v.isNull()) {
        return QVariant();
    }
    return v.kind() == platform::db::FieldType::String ? QVariant(v.asString())
                                                       : QVariant(v.asFloat());
}

// Binds the data statement's parameters from the job, in the ERP's table of export layouts.
void vincularParametros(Query& d, const TEtiqueta& etq) {
    using T = TipoDadoEtiqueta;
    // One candidate parameter: its name, the type it is bound with and a callback that produces
    // its value.
    struct Linha {
        const char* nome;
        T tipo;
        std::function<QVariant()> valor;
    };
    // The company of the job's production line, looked up only when a line is set. A zero line id
    // or a null lookup falls back to the job's own company code.
    const auto empresa = [&etq] {
        QVariant v;
        if (etq.idLinhaProducao != 0) {
            v = variante(BuscaValor(
                QStringLiteral("KORVA_PCP.LINHA_PRODUCAO"), QStringLiteral("CODIGO_EMPRESA"),
                QStringLiteral("ID_LINHA_PRODUCAO"), QVariant(etq.idLinhaProducao)));
        }
        return ehNulo(v) ? etq.codigoEmpresa : v;
    };
    const Linha tabela[] = {
        {"ID_LOTE_ENTRADA", T::Float, [&] { return etq.idLoteEntrada; }},
        {"NUMERO_CAIXA", T::Texto, [&] { return QVariant(etq.numeroCaixa); }},
        {"ID_IDIOMA", T::Float, [&] { return etq.idIdioma; }},
        {"MAQUINA", T::Texto,
         [] {
             // The scale parameter id is looked up by this station's name. Both sides are
             // upper-cased, so case in ESTACAO does not matter.
             return QVariant(BuscaValor(QStringLiteral("KORVA_PCP.PARAMETRO_BALANCA"),
                                        QStringLiteral("ID_PARAMETRO_BALANCA"),
                                        QStringLiteral("upper(ESTACAO)"), NomeEstacao().toUpper())
                                 .asString());
         }},
        {"DATA_IMPRESSA", T::DataHora, [&] { return VarianteData(etq.dataImpressa); }},
        {"DATA_PRODUCAO", T::DataHora, [&] { return VarianteData(etq.dataProducao); }},
        {"PESO", T::Float, [&] { return QVariant(etq.pesoLiquido); }},
        {"NUMERO_LOTE", T::Float, [&] { return QVariant(etq.numeroLote); }},
        {"DATA_VALIDADE", T::Data, [&] { return VarianteData(etq.dataValidade); }},
        {"QUANTIDADE", T::Float, [&] { return QVariant(static_cast<double>(etq.qtdPC)); }},
        {"CODIGO_PRODUTO", T::Texto, [&] { return QVariant(etq.codigoProduto); }},
        {"TARA_CAIXA", T::Float, [&] { return QVariant(etq.taraCaixa); }},
        {"TARA_EMBALAGEM", T::Float, [&] { return QVariant(etq.taraEmbalagem); }},
        {"PESO_BRUTO", T::Float, [&] { return QVariant(etq.pesoBruto); }},
        {"PESO_LIQUIDO", T::Float, [&] { return QVariant(etq.pesoLiquido); }},
        {"SEQUENCIAL_PRODUTO", T::Float, [&] { return QVariant(etq.sequencialProduto); }},
        {"CODIGO_EMPRESA", T::Float, empresa},
        {"EMPRESA", T::Float, empresa},
        {"CLIENTE", T::Float, [&] { return etq.codigoCliente; }},
        {"CODIGO_FABRICA", T::Texto, [&] { return QVariant(etq.codigoFabricaCodBar); }},
        {"PRODUTO_SIMILAR", T::Texto, [&] { return comoTexto(etq.codigoProdutoSimilar); }},
        {"SEQUENCIAL_PRODUTO_SIMILAR", T::Float,
         [&] { return comoNumero(etq.sequencialProdutoSimilar, "SEQUENCIAL_PRODUTO_SIMILAR"); }},
        {"ID_CARCACA_PESAGEM", T::Float,
         [&] { return comoNumero(etq.idCarcacaPesagem, "ID_CARCACA_PESAGEM"); }},
        {"CRACHA", T::Texto, [&] { return QVariant(etq.cracha); }},
        {"DATA_ABATE", T::DataHora, [&] { return etq.dataAbate; }},
        {"EMPRESA_CONECTADA", T::Float,
         [] { return QVariant(static_cast<double>(EmpresaAtual())); }},
        {"ID_PALLET", T::Float, [&] { return etq.idPallet; }},
        {"ID_GANCHEIRA", T::Float, [&] { return etq.idGancheira; }},
        {"BANDA", T::Inteiro, [&] { return QVariant(static_cast<double>(etq.banda)); }},
    };
    // Only names the statement declares are bound, matched ignoring case, and the value callback
    // runs only for those. So the lookups for MAQUINA and the company, and the throws of
    // comoNumero, happen only when a layout's SQL uses that parameter.
    const QStringList declarados = d.parameterNames();
    for (const Linha& l : tabela) {
        const QString nome = QString::fromLatin1(l.nome);
        if (declarados.contains(nome, Qt::CaseInsensitive)) {
            BindParametroEtiqueta(d, nome, l.tipo, l.valor());
        }
    }
}

// Copies the parameters of `de` (names, types, values) to `para`.
void copiarParametros(Query& de, Query& para) {
    // Each parameter is set on the target with the kind read from the source. Kinds other than
    // Float, Integer, String, DateTime and Blob are set null.
    for (const QString& nome : de.parameterNames()) {
        const Value v = de.param(nome);
        switch (v.kind()) {
            case platform::db::FieldType::Float:
                para.setFloat(nome, v.asFloat());
                break;
            case platform::db::FieldType::Integer:
                para.setInteger(nome, v.asInteger());
                break;
            case platform::db::FieldType::String:
                para.setString(nome, v.asString());
                break;
            case platform::db::FieldType::DateTime:
                para.setDate(nome, v.asDate());
                break;
            case platform::db::FieldType::Blob:
                para.setBlob(nome, v.asBlob());
                break;
            default:
                para.setNull(nome);
                break;
        }
    }
}

// The group of a column: its name up to the first "_".
QString grupo(const QString& coluna) {
    // "X1_2" gives "X1", and a name without "_", such as "X3", is its own group.
    const qsizetype i = coluna.indexOf(u'_');
    return i < 0 ? coluna : coluna.left(i);
}

}  // namespace

QString NomeArquivoImpressao(const QString& pasta, const QString& numeroCaixa) {
    // Slashes, backslashes and NUL in the box number become "_", so "12/34" yields
    // "etiqueta_12_34" inside `pasta`.
    QString seguro = numeroCaixa;
    for (QChar& c : seguro) {
        if (c == u'/' || c == u'\\' || c.unicode() == 0) {
            c = u'_';
        }
    }
    const QString base = pasta + QStringLiteral("etiqueta_") + seguro;
    if (!QFileInfo::exists(base)) {
        return base;
    }
    // Up to 11 tries append the current time, to the second, to the base name. If every candidate
    // exists, the empty result makes the caller raise.
    for (int tentativa = 0; tentativa < 11; ++tentativa) {
        const QString nome =
            base + QDateTime::currentDateTime().toString(QStringLiteral("ddMMyy_HH_mm_ss"));
        if (!QFileInfo::exists(nome)) {
            return nome;
        }
    }
    return QString();
}

bool ImprimirLayoutExportacao(TGeraEtiquetaTesteira& g, const Query& layout) {
    const TEtiqueta& etq = g.etiqueta;
    const double idLayout = etq.idLayoutImpressao;
    const QString idTexto = platform::db::plainNumber(idLayout);
    // The usage stamp runs on every ending once printing was attempted: empty result, direct send,
    // file print and errors. A layout id of 0 is never stamped.
    auto carimbar = [&] {
        if (idLayout != 0) {
            SetarDataUtilizacaoLayout(g.dataBaseNameThread, idLayout);
        }
    };
    QString arquivo;
    bool arquivoCriado = false;
    // Deletes the print file only if this call created it, so a file that already had this name is
    // never removed. The direct path never sets the flag.
    auto apagar = [&] {
        if (arquivoCriado && QFile::exists(arquivo)) {
            QFile::remove(arquivo);
        }
    };
    try {
        // The file name is chosen before anything else, even for direct sends, which never write
        // the file.
        arquivo = NomeArquivoImpressao(pastaImpressao(), etq.numeroCaixa);
        if (arquivo.isEmpty()) {
            throw DbError(
                TextoEtiqueta("Não há nome livre para o arquivo de impressão da caixa %1.")
                    .arg(etq.numeroCaixa));
        }
        // An ATIVO of 0 is shown to the operator and then raised. The catch block below then shows
        // its own message and stamps the layout.
        if (layout.field(QStringLiteral("ATIVO")).asFloat() == 0) {
            g.mostrar(TextoEtiqueta("O Layout Informado(%1) encontra-se inativo! Por favor, "
                                    "verifique!")
                          .arg(idTexto),
                      20, true);
            throw DbError(TextoEtiqueta("O Layout Informado(%1) encontra-se inativo! Por favor, "
                                        "verifique!")
                              .arg(idTexto));
        }

        const QString sqlLayout = layout.field(QStringLiteral("SQL")).asString();
        Query d(g.dataBaseNameThread);
        d.setSql(sqlLayout);
        // Parameters must be bound before the statement opens. Opening also provides the column
        // names and types that MontaSelectCampos reads.
        vincularParametros(d, etq);
        // Layout statements only read, within the bounds of time and rows of one box's labels.
        AbrirConsultaLayout(d, idLayout);

        Query campos(g.dataBaseNameThread);
        campos.setSql(QStringLiteral(
            "SELECT /*PRG #8214*/ r.ordem ordem_registro       , l.ID_LAYOUT_EXP_CAMPO       , "
            "l.ID_LAYOUT_EXP_REGISTRO       , l.ORDEM       , l.TIPO       , l.FORMATO       , "
            "l.TAMANHO       , l.CONTEUDO       , l.NOME       , l.ELIMINA_ESPACO_VAZIO       , "
            "r.FIXO    FROM KORVA_VEN.LAYOUT_EXP_CAMPO l,         korva_ven.layout_exp_registro r "
            "  WHERE l.id_layout_exp_registro = r.id_layout_exp_registro     AND r.id_layout_exp "
            "= :id_layout_exp   ORDER BY r.ordem, l.ordem"));
        campos.setFloat(QStringLiteral("id_layout_exp"),
                        layout.field(QStringLiteral("ID_LAYOUT_EXP")).asFloat());
        campos.open();
        QString lista;
        // Each field definition row, in record order then field order, appends one select item and
        // may switch the print to direct mode through g.Impressaodll.
        for (campos.first(); !campos.eof(); campos.next()) {
            MontaSelectCampos(campos, d, lista, g.Impressaodll);
        }
        // The select list wraps the layout's statement as a subquery, so its items refer to that
        // statement's columns. With no items, a single NULL column still yields one row per data
        // row.
        const QString sqlW =
            lista.isEmpty()
                ? QStringLiteral("SELECT NULL LINHA FROM (") + sqlLayout + QStringLiteral(")")
                : lista + QStringLiteral("   FROM (") + sqlLayout + QStringLiteral(")");
        Query w(g.dataBaseNameThread);
        w.setSql(sqlW);
        // The wrapping statement contains the inner one and uses the same named parameters, so
        // they are copied instead of bound again.
        copiarParametros(d, w);
        AbrirConsultaLayout(w, idLayout);

        // No rows means no label. The message lists each parameter as "NAME = value", separated by
        // carriage returns, followed by their count, and the call ends false after stamping.
        if (w.isEmpty()) {
            const QStringList nomes = d.parameterNames();
            QString parametros;
            for (const QString& nome : nomes) {
                parametros += nome + QStringLiteral(" = ") + d.param(nome).asString() + u'\r';
            }
            g.mostrar(TextoEtiqueta("Etiqueta não impressa, faça a pesagem novamente.Layout (%1) "
                                    "! Parametros: ")
                              .arg(idTexto) +
                          parametros + TextoEtiqueta("Total parametros: ") +
                          QString::number(nomes.size()),
                      20, true);
            carimbar();
            return false;
        }

        const bool direto = g.Impressaodll;
        const int limite = LimitesLayout().caracteres;
        QString textoDireto;
        QByteArray conteudo;
        // The size bound is checked before each row, so the text may pass the limit by one row
        // before a check catches it. The check after the loop covers the last row.
        for (w.first(); !w.eof(); w.next()) {
            if (conteudo.size() > limite || textoDireto.size() > limite) {
                throw DbError(TextoEtiquetaGrandeDemais(idLayout, limite));
            }
            QString linha;
            // Columns of one group form one printed line. With columns in groups X1, X1, X2
            // holding "A", "B" and "C", the file gets "AB\r\n" then "C\r\n".
            QString atual = grupo(w.fieldName(0));
            for (int i = 0; i < w.fieldCount(); ++i) {
                const QString nome = w.fieldName(i);
                const QString valor = w.field(i).asString();
                const QString g2 = grupo(nome);
                // In direct mode all values run together without line breaks. Columns whose name
                // contains "UNICODE" go through HexParaUnicode first.
                if (direto) {
                    textoDireto +=
                        nome.contains(QStringLiteral("UNICODE")) ? HexParaUnicode(valor) : valor;
                } else if (g2 != atual) {
                    conteudo += CodificarAnsi(AparaControle(linha)) + "\r\n";
                    linha = valor;
                } else {
                    linha += valor;
                }
                atual = g2;
            }
            if (!direto) {
                conteudo += CodificarAnsi(AparaControle(linha)) + "\r\n";
            }
        }
        if (conteudo.size() > limite || textoDireto.size() > limite) {
            throw DbError(TextoEtiquetaGrandeDemais(idLayout, limite));
        }

        // A direct send never writes the file. A send failure is shown to the operator, and the
        // layout is still stamped.
        if (direto) {
            bool enviado = true;
            try {
                EnviaTextoImpressora(textoDireto, etq.portaImpressora, true);
            } catch (const std::exception& e) {
                // The operator must know the box has no label, as on the other roads.
                enviado = false;
                g.mostrar(QString::fromUtf8(e.what()), 20, true);
            }
            carimbar();
            return enviado;
        }

        QFile f(arquivo);
        // NewOnly fails if a file with this name appeared after the name was chosen, so an
        // existing file is never overwritten.
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            throw DbError(f.errorString() + QStringLiteral(": ") + arquivo);
        }
        arquivoCriado = true;
        // A short write or a failed flush raises, and the catch block then removes the partly
        // written file.
        if (f.write(conteudo) != conteudo.size() || !f.flush()) {
            throw DbError(f.errorString() + QStringLiteral(": ") + arquivo);
        }
        f.close();
        carimbar();
        // A printer helper result of 0 counts as printed. The file is deleted whatever the result.
        const int resultado = etq.usaSpoolImpressora
                                  ? g.ImprimeArquivoSpooler(arquivo)
                                  : g.ImprimeArquivoPorta(arquivo, etq.portaImpressora);
        apagar();
        return resultado == 0;
    } catch (const std::exception& e) {
        g.mostrar(TextoEtiqueta("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r") +
                      layout.field(QStringLiteral("ID_LAYOUT_EXP")).asString() +
                      QStringLiteral(" - ") + layout.field(QStringLiteral("DESCRICAO")).asString() +
                      QStringLiteral("!\r\r") + QString::fromUtf8(e.what()),
                  9, true);
        // The stamp is tried here too, inside its own guard, so an error it raises cannot replace
        // the failure being reported.
        try {
            carimbar();
        } catch (const std::exception&) {
            // The stamp is bookkeeping; the operator already sees the failure.
        }
        apagar();
        return false;
    }
}
