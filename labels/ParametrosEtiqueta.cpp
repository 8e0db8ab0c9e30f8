/*
 * Builds the parameters of a new (ZPL) label layout from a job, binds them to the layout's stored
 * statement and fills the layout's template once for each returned row. MontarParametrosZPL fills
 * a TParametrosEtiquetaList with the job values that the statement declares. ComporEtiquetasZPL
 * then reads the station's printer resolution and the layout row, checks that every declared
 * parameter is in the list, binds each one through BindParametroEtiqueta, runs the statement and
 * passes each row to PreencherModeloZPL. Each filled label goes to a callback from the caller as
 * soon as it is built; ImprimirEtiquetaZPL's callback sends it to a printer and stamps the
 * layout's use.
 */
#include "labels/ParametrosEtiqueta.h"

#include "database/RotinasBanco.h"
#include "labels/Etiqueta.h"
#include "labels/LimitesLayout.h"
#include "labels/SaidaImpressora.h"
#include "labels/TextosEtiqueta.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QStringList>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

using platform::db::DayCount;
using platform::db::Query;
using platform::db::Value;

namespace {

// Turns a looked-up database value into a variant: both numeric kinds become a double, a date
// becomes its day count as a double, and any other kind becomes TEtiqueta::nulo().
QVariant comoVariante(const Value& v) {
    switch (v.kind()) {
        case platform::db::FieldType::Float:
        case platform::db::FieldType::Integer:
            return v.asFloat();
        case platform::db::FieldType::String:
            return v.asString();
        case platform::db::FieldType::DateTime:
            return v.asDate().days;
        default:
            return TEtiqueta::nulo();
    }
}

// The company of the job: the line's company when the job has a line, else its own.
QVariant empresaDaEtiqueta(const TEtiqueta& etq) {
    // An id of 0 means the job has no production line; otherwise the company is looked up in
    // KORVA_PCP.LINHA_PRODUCAO by that id.
    if (etq.idLinhaProducao != 0) {
        return comoVariante(
            BuscaValor(QStringLiteral("KORVA_PCP.LINHA_PRODUCAO"), QStringLiteral("CODIGO_EMPRESA"),
                       QStringLiteral("ID_LINHA_PRODUCAO"), QVariant(etq.idLinhaProducao)));
    }
    return etq.codigoEmpresa;
}

bool ehNulo(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

// Gives the text used both to bind Texto parameters and in the binding failure message. A double
// is written by platform::db::plainNumber instead of by QVariant's own conversion, and a null or
// unassigned value gives empty text.
QString comoTexto(const QVariant& v) {
    if (ehNulo(v)) {
        return QString();
    }
    if (v.typeId() == QMetaType::Double) {
        return platform::db::plainNumber(v.toDouble());
    }
    return v.toString();
}

}  // namespace

// An invalid (cleared) date becomes the number 0.0 rather than a null, so BindParametroEtiqueta
// parses it as a number and binds it as day 0, not as null.
QVariant VarianteData(const QDateTime& data) {
    return data.isValid() ? QVariant(data) : QVariant(0.0);
}

int TParametrosEtiquetaList::Add(TParametrosEtiqueta valor) {
    itens_.push_back(std::make_unique<TParametrosEtiqueta>(std::move(valor)));
    // Returns the new entry's index. Entries are held on the heap, so references from Get and
    // pointers from GetParam stay valid as more entries are added.
    return Count() - 1;
}

TParametrosEtiqueta& TParametrosEtiquetaList::Get(int indice) {
    // at() throws std::out_of_range for an index outside 0..Count()-1. Negative indexes are
    // included, because the cast turns them into huge sizes.
    return *itens_.at(static_cast<size_t>(indice));
}

TParametrosEtiqueta* TParametrosEtiquetaList::GetParam(const QString& nome) {
    // Both sides are upper-cased, so 'peso' finds an entry named 'PESO'. When names repeat, the
    // entry added first wins.
    const QString procurado = nome.toUpper();
    for (auto& item : itens_) {
        if (item->nome.toUpper() == procurado) {
            return item.get();
        }
    }
    return nullptr;
}

void BindParametroEtiqueta(Query& q, const QString& nome, TipoDadoEtiqueta tipo,
                           const QVariant& valor) {
    // Null and unassigned values bind null whatever the type, so no conversion is tried for them.
    if (ehNulo(valor)) {
        q.setNull(nome);
        return;
    }
    // The numeric parse shared by Inteiro, Float and the non-date values of the date types. Text
    // is trimmed first, so ' 3.5 ' gives 3.5, and anything that cannot be parsed throws
    // std::invalid_argument, which ComporEtiquetasZPL turns into its parameter message.
    auto numero = [&]() {
        bool ok = false;
        const double n = valor.typeId() == QMetaType::QString
                             ? valor.toString().trimmed().toDouble(&ok)
                             : valor.toDouble(&ok);
        if (!ok) {
            throw std::invalid_argument("not a number");
        }
        return n;
    };
    switch (tipo) {
        case TipoDadoEtiqueta::Texto:
            q.setString(nome, comoTexto(valor));
            return;
        case TipoDadoEtiqueta::Inteiro:
            // The cast truncates toward zero: 12.9 binds 12 and -2.7 binds -2.
            q.setInteger(nome, static_cast<qint64>(numero()));
            return;
        case TipoDadoEtiqueta::Float:
            q.setFloat(nome, numero());
            return;
        case TipoDadoEtiqueta::Data:
        case TipoDadoEtiqueta::DataHora: {
            double dias = 0;
            if (valor.typeId() == QMetaType::QDateTime) {
                dias = platform::db::toDayCount(valor.toDateTime()).days;
            } else if (valor.typeId() == QMetaType::QDate) {
                dias = platform::db::toDayCount(valor.toDate().startOfDay()).days;
            } else {
                dias = numero();
            }
            // Data keeps only the whole day, so 45000.75 binds 45000, while DataHora keeps the
            // fraction.
            if (tipo == TipoDadoEtiqueta::Data) {
                dias = static_cast<double>(static_cast<qint64>(dias));
            }
            q.setDate(nome, DayCount{dias});
            return;
        }
    }
}

void MontarParametrosZPL(const TEtiqueta& etq, const QStringList& declarados,
                         TParametrosEtiquetaList& lista) {
    using T = TipoDadoEtiqueta;
    // Values that need a statement are read only when the layout asks for them.
    struct Linha {
        const char* nome;
        T tipo;
        std::function<QVariant()> valor;
    };
    // Looks up the station's scale parameter id, comparing the station name in upper case on both
    // sides, and passes the id on as text.
    const auto maquina = [] {
        return QVariant(BuscaValor(QStringLiteral("KORVA_PCP.PARAMETRO_BALANCA"),
                                   QStringLiteral("ID_PARAMETRO_BALANCA"),
                                   QStringLiteral("upper(ESTACAO)"), NomeEstacao().toUpper())
                            .asString());
    };
    // Shared by CODIGO_EMPRESA and EMPRESA; when a layout declares both, the lookup runs once for
    // each.
    const auto empresa = [&etq] { return empresaDaEtiqueta(etq); };
    const Linha tabela[] = {
        {"ID_LOTE_ENTRADA", T::Float, [&] { return etq.idLoteEntrada; }},
        {"NUMERO_CAIXA", T::Texto, [&] { return QVariant(etq.numeroCaixa); }},
        {"ID_IDIOMA", T::Float, [&] { return etq.idIdioma; }},
        {"MAQUINA", T::Texto, maquina},
        {"DATA_IMPRESSA", T::DataHora, [&] { return VarianteData(etq.dataImpressa); }},
        {"DATA_PRODUCAO", T::DataHora, [&] { return VarianteData(etq.dataProducao); }},
        {"DATA", T::DataHora, [&] { return VarianteData(etq.dataProducao); }},
        {"PESO", T::Float, [&] { return QVariant(etq.pesoLiquido); }},
        {"NUMERO_LOTE", T::Float, [&] { return QVariant(etq.numeroLote); }},
        {"DATA_VALIDADE", T::DataHora, [&] { return VarianteData(etq.dataValidade); }},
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
        {"PRODUTO_SIMILAR", T::Texto, [&] { return etq.codigoProdutoSimilar; }},
        {"SEQUENCIAL_PRODUTO_SIMILAR", T::Float, [&] { return etq.sequencialProdutoSimilar; }},
        {"ID_CARCACA_PESAGEM", T::Float, [&] { return etq.idCarcacaPesagem; }},
        {"CRACHA", T::Texto, [&] { return QVariant(etq.cracha); }},
        {"DATA_ABATE", T::DataHora, [&] { return etq.dataAbate; }},
        {"EMPRESA_CONECTADA", T::Float,
         [] { return QVariant(static_cast<double>(EmpresaAtual())); }},
        {"ID_PALLET", T::Float, [&] { return etq.idPallet; }},
        {"ID_GANCHEIRA", T::Float, [&] { return etq.idGancheira; }},
        {"BANDA", T::Inteiro, [&] { return QVariant(static_cast<double>(etq.banda)); }},
        {"RASTREABILIDADE", T::Texto, [&] { return QVariant(etq.rastreabilidade); }},
        {"ID_TABELA_PCP", T::Float, [&] { return etq.idTabelaPcp; }},
        {"ID_ITEM_TABELA_PCP", T::Float, [&] { return etq.idItemTabelaPcp; }},
    };
    // The list follows this table's order, not the statement's. Declared names that the table
    // lacks are left out here and make ComporEtiquetasZPL raise later.
    for (const Linha& l : tabela) {
        const QString nome = QString::fromLatin1(l.nome);
        if (declarados.contains(nome, Qt::CaseInsensitive)) {
            lista.Add({nome, l.valor(), l.tipo});
        }
    }
}

namespace {

// A piece of a label being composed: text of the template, where placeholders are still looked
// for, or a column's value, which is final.
struct PedacoModelo {
    QString texto;
    bool doModelo = true;
};

// Replaces, in the template's pieces only, every occurrence of `marca` (without regard to case)
// by `valor`, when the template spells it exactly so somewhere. Values already placed are never
// searched again, so a value that holds placeholders prints as it is and a label grows by each
// value once per placeholder, never by values inside values. Returns whether it replaced.
bool substituir(std::vector<PedacoModelo>& pedacos, const QString& marca, const QString& valor,
                qsizetype& tamanho, qsizetype limite) {
    // The presence test is case-sensitive while the replacement below is not. With the template
    // 'A<<Peso>>B<<PESO>>' and marca '<<PESO>>', both occurrences are replaced; with only
    // '<<Peso>>' in the template, nothing is.
    const bool presente = std::any_of(pedacos.begin(), pedacos.end(), [&](const PedacoModelo& p) {
        return p.doModelo && p.texto.contains(marca);
    });
    if (!presente) {
        return false;
    }
    std::vector<PedacoModelo> novos;
    novos.reserve(pedacos.size() + 2);
    for (PedacoModelo& p : pedacos) {
        if (!p.doModelo) {
            novos.push_back(std::move(p));
            continue;
        }
        qsizetype de = 0;
        qsizetype achado;
        while ((achado = p.texto.indexOf(marca, de, Qt::CaseInsensitive)) >= 0) {
            // tamanho tracks the final label length exactly and is checked before each value is
            // added, so an oversize label throws before it is built. For example, '<<PESO>>' (8
            // characters) filled with '12.5' shrinks the label by 4 per occurrence.
            tamanho += valor.size() - marca.size();
            if (limite > 0 && tamanho > limite) {
                throw std::length_error("label too large");
            }
            // Splits the piece around each hit into two parts: the template text before the hit,
            // which later columns can still match, and the value, which is closed to further
            // search.
            novos.push_back({p.texto.mid(de, achado - de), true});
            novos.push_back({valor, false});
            de = achado + marca.size();
        }
        // The tail after the last hit, possibly empty, stays open to search for the next column.
        novos.push_back({p.texto.mid(de), true});
    }
    pedacos = std::move(novos);
    return true;
}

}  // namespace

QString PreencherModeloZPL(const QString& modelo, const Query& linha, bool& unicode,
                           qsizetype limite) {
    // A template that is already past the bound on its own fails before any column is tried.
    if (limite > 0 && modelo.size() > limite) {
        throw std::length_error("label too large");
    }
    std::vector<PedacoModelo> pedacos{{modelo, true}};
    qsizetype tamanho = modelo.size();
    // Columns are applied in the statement's order. Placed values are never searched, so this
    // order never lets one column's text fill another column's placeholder.
    for (int i = 0; i < linha.fieldCount(); ++i) {
        const QString coluna = linha.fieldName(i);
        const QString valor = linha.field(i).asString();
        substituir(pedacos, QStringLiteral("<<") + coluna + QStringLiteral(">>"), valor, tamanho,
                   limite);
        const QString marcaUnicode = QStringLiteral("<<UNICODE ") + coluna + QStringLiteral(">>");
        // Only the Unicode form sets the flag, and this function never clears it. Once set, it
        // stays set for later calls that share the same flag.
        if (substituir(pedacos, marcaUnicode, HexParaUnicode(valor), tamanho, limite)) {
            unicode = true;
        }
    }
    QString texto;
    // tamanho already equals the sum of the pieces' lengths, so this reserve is the label's exact
    // size.
    texto.reserve(tamanho);
    for (const PedacoModelo& p : pedacos) {
        texto += p.texto;
    }
    return texto;
}

bool TParametrosEtiquetaList::ImprimirEtiquetaZPL(const QString& porta, double idLayout) {
    // Each label is sent, and the layout stamped, before the next row is composed.
    // EnviaTextoImpressora raises when a send fails, so the layout is stamped only after a label
    // actually went out.
    ComporEtiquetasZPL(idLayout, [&](const QString& texto, bool unicode) {
        EnviaTextoImpressora(texto, porta, unicode);
        SetarDataUtilizacaoLayout(QStringLiteral("Data_Base"), idLayout);
    });
    return true;
}

QString TParametrosEtiquetaList::ComporEtiquetasZPL(
    double idLayout, const std::function<void(const QString&, bool)>& entregar) {
    const QString n = platform::db::plainNumber(idLayout);
    // Throws DbError and never returns, so each call below ends the composition.
    auto erro = [](const QString& texto) { throw platform::db::DbError(texto); };

    // Resolution code '1' (203 dpi) stays when the station has no PARAMETRO_BALANCA row for the
    // current company.
    QString resolucao = QStringLiteral("1");
    {
        Query q;
        q.addLine(QStringLiteral(" select B.RESOLUCAO_IMPRESSORA_ZEBRA "));
        q.addLine(QStringLiteral("   from korva_pcp.parametro_balanca b "));
        q.addLine(QStringLiteral("  where b.codigo_empresa = :codigo_empresa "));
        q.addLine(QStringLiteral("    and b.estacao = :estacao "));
        q.setInteger(QStringLiteral("codigo_empresa"), EmpresaAtual());
        q.setString(QStringLiteral("estacao"), NomeEstacao());
        q.open();
        if (!q.isEmpty()) {
            resolucao = q.field(0).asString();
        }
    }

    Query layout;
    layout.addLine(QStringLiteral(
        "SELECT L.SQL, L.LAYOUT_ETIQUETA, L.LAYOUT_ETIQUETA_300dpi, L.LAYOUT_ETIQUETA_600dpi "));
    layout.addLine(QStringLiteral("  FROM KORVA_VEN.LAYOUT_EXP L "));
    layout.addLine(QStringLiteral(" WHERE L.ID_LAYOUT_EXP = :ID_LAYOUT_EXP "));
    layout.addLine(QStringLiteral("   AND L.NOVO_LAYOUT = 1 "));
    layout.setFloat(QStringLiteral("ID_LAYOUT_EXP"), idLayout);
    layout.open();
    if (layout.isEmpty()) {
        erro(TextoEtiqueta("Layout Etiqueta (%1) não localizado. Por favor verifique.").arg(n));
    }
    const QString sql = layout.field(QStringLiteral("SQL")).asString();
    const QString t203 = layout.field(QStringLiteral("LAYOUT_ETIQUETA")).asString();
    const QString t300 = layout.field(QStringLiteral("LAYOUT_ETIQUETA_300DPI")).asString();
    const QString t600 = layout.field(QStringLiteral("LAYOUT_ETIQUETA_600DPI")).asString();
    if (sql.trimmed().isEmpty()) {
        erro(TextoEtiqueta(
                 "O campo Comando SQL do Layout Etiqueta (%1) está vazio. Por favor verifique.")
                 .arg(n));
    }
    // Pairs each resolution code with its template and with the message for an empty template; the
    // template is picked by exact text match of the station's code.
    const struct {
        const char* codigo;
        const QString& modelo;
        const char* texto;
    } resolucoes[] = {
        {"1", t203,
         "O campo Código ZPL 203 dpi do Layout Etiqueta (%1) está vazio. Por favor verifique."},
        {"2", t300,
         "O campo Código ZPL 300 dpi do Layout Etiqueta (%1) está vazio. Por favor verifique."},
        {"3", t600,
         "O campo Código ZPL 600 dpi do Layout Etiqueta (%1) está vazio. Por favor verifique."},
    };
    QString modelo;
    for (const auto& r : resolucoes) {
        if (resolucao == QLatin1String(r.codigo)) {
            if (r.modelo.trimmed().isEmpty()) {
                erro(TextoEtiqueta(r.texto).arg(n));
            }
            modelo = r.modelo;
        }
    }

    Query dados;
    dados.setSql(sql);
    const QStringList declarados = dados.parameterNames();
    // Every declared name is checked before any is bound, so an unknown parameter fails while
    // nothing is bound yet.
    for (const QString& nome : declarados) {
        if (GetParam(nome) == nullptr) {
            erro(TextoEtiqueta("Parâmetro (%1) informado no SQL do Layout de Etiqueta (%2) não "
                               "previsto na Rotina de Impressão")
                     .arg(nome, n));
        }
    }
    for (const QString& nome : declarados) {
        const TParametrosEtiqueta* p = GetParam(nome);
        try {
            // GetParam cannot return null here, because the loop above raised for any missing
            // name.
            BindParametroEtiqueta(dados, nome, p->tipoDados, p->valor);
        } catch (const std::exception&) {
            // The type appears as its enum number, for example 6 for Float or 11 for DataHora.
            erro(TextoEtiqueta("Atenção Problemas no parâmetro %1 com valor %2 e tipo de dados %3")
                     .arg(nome, comoTexto(p->valor))
                     .arg(static_cast<int>(p->tipoDados)));
        }
    }

    // The statement only reads, within the bounds of time and rows of one box's labels.
    AbrirConsultaLayout(dados, idLayout);
    if (dados.isEmpty()) {
        // A box must not lose its label in silence.
        erro(TextoEtiqueta("O Comando SQL do Layout Etiqueta (%1) não retornou nenhuma linha. "
                           "Nenhuma etiqueta foi impressa. Por favor verifique.")
                 .arg(n));
    }
    // The character bound comes from LimitesLayout; a bound of 0 lets PreencherModeloZPL build
    // labels of any size.
    const int limite = LimitesLayout().caracteres;
    bool unicode = false;
    // Rows are composed and delivered one at a time, so when a later row's label is too large, the
    // earlier labels have already been delivered.
    for (dados.first(); !dados.eof(); dados.next()) {
        QString texto;
        try {
            texto = PreencherModeloZPL(modelo, dados, unicode, limite);
        } catch (const std::length_error&) {
            erro(TextoEtiquetaGrandeDemais(idLayout, limite));
        }
        entregar(texto, unicode);
    }
    // Returns the resolution code as read from the station, or '1' when no row was found.
    return resolucao;
}
