/*
 * Fills an empty database with a demonstration meat plant and registers a workstation for it.
 * seedDemoPlant does its work inside an inTransaction callback. It seeds the plant only when
 * KORVA_FIS.EMPRESA has no rows, then adds the station when it has no scale parameter row, and
 * reports both in DemoSeedResult. PlantSeeder writes master data, production orders, pre-labels, a
 * day's history of conveyor readings, a separation lot, deboning data and the layouts. Later steps
 * update rows written by earlier ones. Times are day counts held as doubles whose fraction is the
 * time of day, anchored on the connection's current time.
 */
#include "server/DemoPlant.h"

#include "platform/db/DbError.h"
#include "server/DemoData.h"
#include "server/SqlExec.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace server {

using namespace server::demo;
using server::engine::EngineConnection;

namespace {

// An hour as a fraction of a day, so 06:00 is 0.25 and two hours are 1/12.
constexpr double kHour = 1.0 / 24.0;
constexpr double kMinute = kHour / 60.0;
constexpr double kShiftStart = 6 * kHour;  // the production day starts at 06:00

// Products: a variable-weight cut, a standard-weight ("V") cut, a carcass of classification
// "CCO" hung on hooks, and a cut sold to a destination with separation lots.
enum Product { kContrafile = 1, kPicanhaPadrao = 2, kMeiaCarcaca = 3, kAlcatra = 4 };
// Indexed by the Product values, which also serve as SEQUENCIAL_PRODUTO; index 0 is unused.
// Materials use 100 plus the same value, e.g. 103 for the half carcass.
const char* const kProductCode[] = {"", "1001", "1002", "1003", "1004"};
// Pre-labels seeded for each automated line; the reprocessing line gets kBoxesReprocessed instead.
constexpr int kBoxesPerLine = 40;
constexpr int kBoxesReprocessed = 10;

// Texts stored in MENSAGEM_ERRO of the seeded automatic-production rows. kGerado marks a reading
// that did produce a box.
const QString kErro0005 =
    QStringLiteral("ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)");
const QString kErro9994 =
    QStringLiteral("ERROR_9994: Erro ao buscar nomes da tag's na tabela de parâmetros");
const QString kErro0008 = QStringLiteral("ERROR_0008: Peso abaixo do permitido");
const QString kErro0004 =
    QStringLiteral("ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)");
const QString kErro0020 = QStringLiteral("ERROR_0020: Caixa selecionada para amostra.");
const QString kGerado = QStringLiteral("Gerado Lote Entrada");

// A small logo for the report headers: plain shapes, so that no font is needed to draw it.
QByteArray companyLogo() {
    // A 240 x 80 image on white: a filled circle carrying a light bar and arrow, then four dark
    // blocks to its right.
    QImage image(240, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 20, 30));
    p.drawEllipse(QRectF(8, 8, 64, 64));
    p.setBrush(QColor(240, 240, 240));
    p.drawRect(QRectF(30, 20, 8, 40));
    p.drawPolygon(QPolygonF({QPointF(38, 40), QPointF(56, 20), QPointF(56, 30), QPointF(46, 40),
                             QPointF(56, 50), QPointF(56, 60)}));
    p.setBrush(QColor(40, 40, 40));
    for (int i = 0; i < 4; ++i) {
        p.drawRect(QRectF(84 + i * 38, 28, 30, 24));
    }
    // Painting must end before the image is encoded. The PNG bytes reach png through the buffer
    // and become the company's LOGOTIPO blob.
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The box number the station would print: eight digits of the sequence value followed by the
// line's factory code in three digits (the company prints its factory code).
QString boxNumber(int n, int line) {
    return QStringLiteral("%1%2")
        .arg(n, 8, 10, QLatin1Char('0'))
        .arg(line, 3, 10, QLatin1Char('0'));
}

qint64 preLabelId(int line, int k) {
    return static_cast<qint64>(line) * 100000 + k;
}

// The product of the k-th pre-label of a line.
int productOf(int line, int k) {
    // Mixed lines split by the parity of k. On Aplipack, odd boxes are contrafile and even ones
    // picanha. On Torfresma, odd boxes are picanha and even ones half carcasses.
    switch (line) {
        case kAsuan:
            return kContrafile;
        case kAplipack:
            return k % 2 ? kContrafile : kPicanhaPadrao;
        case kTorfresma:
            return k % 2 ? kPicanhaPadrao : kMeiaCarcaca;
        case kReprocesso:
            return kContrafile;
        default:
            // The serial line and any other line: boxes 1 to 10 are alcatra for the European
            // order, then contrafile on odd and picanha on even numbers.
            return k <= 10 ? kAlcatra : (k % 2 ? kContrafile : kPicanhaPadrao);
    }
}

// Writes the whole demo plant through one SqlExec. now_ is the current day count; today_ and
// productionDay_ derive from it and date the seeded rows.
class PlantSeeder {
public:
    PlantSeeder(const SqlExec& sql, double now) : sql_(sql), now_(now) {
        // The integer part of now is the calendar day. With now = D + 0.2 (04:48) the production
        // day is D - 1; with now = D + 0.5 it is D.
        const double today = std::floor(now);
        // Before the shift starts the plant still works on yesterday's production day.
        productionDay_ = now - today < kShiftStart ? today - 1 : today;
        today_ = today;
    }

    // The order matters: history adds to the produced quantity of items written by orders.
    // separationLots updates pre-label rows written by preLabels and would match no rows if run
    // before it.
    void seed() {
        company();
        users();
        materials();
        products();
        destinations();
        seedLines(sql_);
        orders();
        preLabels();
        history();
        separationLots();
        deboning();
        seedLayouts(sql_);
    }

private:
    // Company, installation settings, languages, production parameters, box numbering and movement
    // types, all under kDemoCompany. Language 14 is the error label's, and movement type 1 with
    // species PRD is the one each registered box uses.
    void company() {
        insertRow(sql_, QStringLiteral("KORVA_FIS.EMPRESA"),
                  {{"CODIGO_EMPRESA", num(kDemoCompany)},
                   {"RAZAO_SOCIAL", txt("Korva Alimentos S.A.")},
                   {"NOME_FANTASIA", txt("Korva Carnes")},
                   {"CNPJ", txt("12.345.678/0001-90")},
                   {"INSCRICAO_ESTADUAL", txt("123.456.789.110")},
                   {"ENDERECO", txt("Rodovia BR-163, km 42")},
                   {"CIDADE", txt("Campo Grande")},
                   {"UF", txt("MS")},
                   {"SIF", num(4321)},
                   {"LOGOTIPO", Value::fromBlob(companyLogo())},
                   {"ATIVA", num(1)}});
        // A single settings row, id 1, in the default language 1.
        insertRow(sql_, QStringLiteral("KORVA.CONFIG_KORVA"),
                  {{"ID_CONFIG", num(1)},
                   {"VERSAO_SISTEMA", txt("1.0")},
                   {"NOME_INSTALACAO", txt("Planta de demonstração")},
                   {"CAPTION_FABRICANTE", txt("Korva - Sistemas Corporativos")},
                   {"UTILIZA_CONTROLE_PRODUCAO", num(0)},
                   {"IDIOMA_PADRAO", num(1)}});
        const std::pair<int, const char*> languages[] = {
            {1, "Português"}, {2, "Espanhol"}, {3, "Inglês"}, {14, "Português - etiqueta de erro"}};
        for (const auto& [id, name] : languages) {
            insertRow(sql_, QStringLiteral("KORVA.IDIOMA"),
                      {{"ID_IDIOMA", num(id)}, {"DESCRICAO", txt(name)}});
        }
        // Production parameters: movement types, the start of the production day, the tares of
        // trolleys and hook racks, and the company's default order (order 100).
        insertRow(sql_, QStringLiteral("KORVA_PCP.PARAMETROS"),
                  {{"CODIGO_EMPRESA", num(kDemoCompany)},
                   {"PRODUCAO", num(1)},
                   {"REPROCESSAMENTO", num(2)},
                   {"RECLASSIFICACAO", num(3)},
                   {"MIUDOS", num(4)},
                   {"DESOSSA", num(5)},
                   {"HORA_INICIO_DIA", day(kShiftStart)},
                   {"ATUALIZA_TARA_EMBALAGEM", num(0)},
                   {"INFORMAR_LAYOUT_REPROCESSO", num(0)},
                   {"IMPRESSAO_AUTOMATICA_PRODUCAO", num(1)},
                   {"TIPO_MOV_INDUSTRIALIZADO", num(6)},
                   {"TARA_CARRETILHA", num(1.2)},
                   {"TARA_GANCHEIRA", num(0.8)},
                   {"IMPRIME_LOTE_ABATE_TESTEIRA", num(0)},
                   {"UTILIZA_CONTROLE_PARADAS", num(0)},
                   {"ID_MOTIVO_ESTORNO", num(1)},
                   {"ID_TABELA_PCP", num(100)},
                   {"UTILIZA_CONTROLE_PRODUCAO", num(0)}});
        // Eight-digit box number format, the same width as the sequence part of boxNumber.
        insertRow(sql_, QStringLiteral("KORVA_PCP.PARAMETRO_NUMERO_ETIQUETA"),
                  {{"CODIGO_EMPRESA", num(kDemoCompany)},
                   {"FORMATO_NUMERO_CAIXA", txt("00000000")},
                   {"IMPRIME_EMPRESA", num(1)},
                   {"FORMATO_NUMERO_PALLET", txt("000000")}});
        insertRow(sql_, QStringLiteral("KORVA_PEC.PARAMETROS"),
                  {{"CODIGO_EMPRESA", num(kDemoCompany)}, {"HABILITADO_UE", num(1)}});
        const std::pair<int, const char*> movements[] = {
            {1, "Entrada de produção"}, {2, "Reprocessamento"}, {3, "Reclassificação"},
            {4, "Produção de miúdos"},  {5, "Desossa"},         {6, "Industrializado"}};
        // Indexed by movement id, so species[1] is PRD for the production entry; index 0 is
        // unused.
        const char* const species[] = {"", "PRD", "REP", "RCL", "MIU", "DES", "IND"};
        for (const auto& [id, name] : movements) {
            insertRow(sql_, QStringLiteral("KORVA_MAT.TIPO_MOVIMENTACAO"),
                      {{"CODIGO_TIPO_MOVIMENTACAO", num(id)},
                       {"DESCRICAO", txt(name)},
                       {"CODIGO_ESPECIE", txt(species[id])},
                       {"ENTRADA_SAIDA", txt("E")}});
        }
    }

    void users() {
        // kDemoOperator is also stamped as the creating user on the seeded orders, pre-labels,
        // boxes and readings.
        const QString op = QString::fromLatin1(kDemoOperator);
        insertRow(sql_, QStringLiteral("KORVA.USUARIO"),
                  {{"USUARIO", txt(op)},
                   {"NOME", txt("Operador da esteira automática")},
                   {"ATIVO", num(1)},
                   {"CODIGO_EMPRESA_PADRAO", num(kDemoCompany)},
                   {"DATA_CRIACAO", day(today_)}});
        insertRow(sql_, QStringLiteral("KORVA.USUARIO_EMPRESA"),
                  {{"USUARIO", txt(op)}, {"CODIGO_EMPRESA", num(kDemoCompany)}});
    }

    void materials() {
        // Storeroom 10 is where every material and every registered box is kept.
        insertRow(sql_, QStringLiteral("KORVA_MAT.ALMOXARIFADO"),
                  {{"CODIGO_ALMOXARIFADO", num(10)},
                   {"CODIGO_EMPRESA", num(kDemoCompany)},
                   {"DESCRICAO", txt("Câmara de resfriados")}});
        insertRow(sql_, QStringLiteral("KORVA_MAT.ALMOXARIFADO"),
                  {{"CODIGO_ALMOXARIFADO", num(20)},
                   {"CODIGO_EMPRESA", num(kDemoCompany)},
                   {"DESCRICAO", txt("Câmara de congelados")}});
        const char* const names[] = {"", "Contrafilé bovino", "Picanha bovina",
                                     "Meia carcaça bovina", "Alcatra com maminha"};
        // Materials 101 to 104, one per product, all on the box label layout.
        for (int m = 1; m <= 4; ++m) {
            insertRow(sql_, QStringLiteral("KORVA_MAT.MATERIAL"),
                      {{"CODIGO_MATERIAL", num(100 + m)},
                       {"DESCRICAO", txt(names[m])},
                       {"UNIDADE", txt("KG")},
                       {"ID_LAYOUT_EXP", num(kLayoutCaixaZpl)},
                       {"CODIGO_ALMOXARIFADO", num(10)}});
        }
        insertRow(sql_, QStringLiteral("KORVA_VEN.LINHA"),
                  {{"SEQUENCIAL_LINHA", num(1)},
                   {"DESCRICAO", txt("Cortes bovinos")},
                   {"ORIGEM", txt("P")}});
        insertRow(
            sql_, QStringLiteral("KORVA_VEN.LINHA"),
            {{"SEQUENCIAL_LINHA", num(2)}, {"DESCRICAO", txt("Carcaças")}, {"ORIGEM", txt("M")}});
        // Packaging 1 weighs 0.5 kg plus 0.01 kg of plastic, which with 12 pieces gives the 0.62
        // kg tare of registeredBox. Packaging 2 weighs 0.35 kg, the tare of the picanha boxes.
        insertRow(sql_, QStringLiteral("KORVA_VEN.EMBALAGEM"),
                  {{"ID_EMBALAGEM", num(1)},
                   {"DESCRICAO", txt("Caixa de papelão 20 kg com saco plástico")},
                   {"PESO", num(0.5)},
                   {"UTILIZA_EMBALAGEM_PLASTICA", num(1)},
                   {"PESO_EMBALAGEM_PLASTICA", num(0.01)},
                   {"QUANTIDADE_EMBALAGEM", num(1)},
                   {"EMBALAGEM_INDIVIDUAL", num(1)},
                   {"EMBALAGEM_COLETIVA", num(1)}});
        insertRow(sql_, QStringLiteral("KORVA_VEN.EMBALAGEM"),
                  {{"ID_EMBALAGEM", num(2)},
                   {"DESCRICAO", txt("Caixa de papelão 10 kg")},
                   {"PESO", num(0.35)},
                   {"UTILIZA_EMBALAGEM_PLASTICA", num(0)},
                   {"PESO_EMBALAGEM_PLASTICA", num(0)},
                   {"QUANTIDADE_EMBALAGEM", num(1)},
                   {"EMBALAGEM_INDIVIDUAL", num(0)},
                   {"EMBALAGEM_COLETIVA", num(1)}});
        // The single client of both sales orders.
        insertRow(sql_, QStringLiteral("KORVA_VEN.CLIENTE"),
                  {{"CODIGO_CLIENTE", num(1)},
                   {"RAZAO_SOCIAL", txt("Euro Meats GmbH")},
                   {"PAIS", txt("Alemanha")}});
    }

    void products() {
        // One product: box net and gross kg, whether standard weight applies with its kind and
        // allowed variation below and above, an optional classification, hook use and shelf days.
        struct P {
            int id;
            const char* name;
            int line;
            int packaging;
            double net;
            double gross;
            int standard;
            const char* standardKind;
            double below;
            double above;
            const char* classification;
            int hooks;
            double shelfDays;
        };
        // Only picanha allows standard weight (kind V, 0.2 below, 0.3 above). Only the half
        // carcass has a classification and uses hooks. A null kind or classification is written as
        // SQL null.
        const P products[] = {
            {kContrafile, "CONTRAFILE BOVINO RESFRIADO CX 20KG", 1, 1, 20, 20.5, 0, nullptr, 0, 0,
             nullptr, 0, 30},
            {kPicanhaPadrao, "PICANHA BOVINA PESO PADRAO CX 10KG", 1, 2, 10, 10.35, 1, "V", 0.2,
             0.3, nullptr, 0, 30},
            {kMeiaCarcaca, "MEIA CARCACA BOVINA CCO", 2, 2, 110, 112, 0, nullptr, 0, 0, "CCO", 1,
             7},
            {kAlcatra, "ALCATRA COM MAMINHA EXPORTACAO UE", 1, 1, 20, 20.5, 0, nullptr, 0, 0,
             nullptr, 0, 90},
        };
        for (const P& p : products) {
            // The barcode is 789100000 followed by the id, e.g. 7891000003 for the half carcass.
            // The standard flag also sets VALIDA_PRODUCAO_PESO_PADRAO.
            insertRow(sql_, QStringLiteral("KORVA_VEN.PRODUTO"),
                      {{"SEQUENCIAL_PRODUTO", num(p.id)},
                       {"CODIGO_PRODUTO", txt(kProductCode[p.id])},
                       {"DESCRICAO", txt(p.name)},
                       {"CODIGO_EMPRESA", num(kDemoCompany)},
                       {"SEQUENCIAL_LINHA", num(p.line)},
                       {"CODIGO_MATERIAL", num(100 + p.id)},
                       {"CODIGO_BARRA", txt(QStringLiteral("789100000%1").arg(p.id))},
                       {"ID_EMBALAGEM", num(p.packaging)},
                       {"PERMITE_PESO_PADRAO", num(p.standard)},
                       {"TIPO_PESO_PADRAO", p.standardKind ? txt(p.standardKind) : null()},
                       {"VALIDA_PRODUCAO_PESO_PADRAO", num(p.standard)},
                       {"VARIACAO_PESO_PADRAO_MINIMO", num(p.below)},
                       {"VARIACAO_PESO_PADRAO_MAXIMO", num(p.above)},
                       {"QUANTIDADE_EMBALAGEM", num(1)},
                       {"EMBALAGEM_INDIVIDUAL", num(0)},
                       {"EMBALAGEM_COLETIVA", num(1)},
                       {"ESPECIE_VOLUME", txt("CX")},
                       {"PESO_LIQUIDO", num(p.net)},
                       {"PESO_BRUTO", num(p.gross)},
                       {"TARA_PRODUCAO", num(0)},
                       {"TIPO_CLASSIFICACAO", p.classification ? txt(p.classification) : null()},
                       {"UTILIZA_GANCHEIRA", num(p.hooks)},
                       {"TARA_GANCHEIRA", num(0)},
                       {"TARA_CARRETILHA", num(0)},
                       {"DIAS_VALIDADE", num(p.shelfDays)},
                       {"CALCULA_VALIDADE_SOBRE", txt("E")},
                       {"EXIGE_ETIQUETA_INTERNA", num(0)},
                       {"ATIVO", num(1)}});
        }
    }

    // Three slaughter destinations and two sales orders. Sales order 1 goes to destination 2 and
    // is used by order 105; sales order 2 goes to destination 3 and is used by order 106.
    void destinations() {
        insertRow(sql_, QStringLiteral("KORVA_PEC.DESTINO_ABATE"),
                  {{"ID_DESTINO_ABATE", num(1)},
                   {"SIGLA", txt("MI")},
                   {"DESCRICAO", txt("Mercado interno")},
                   {"TIPO_DESTINO", txt("D")},
                   {"MERCADO_INTERNO", num(1)},
                   {"MODELO_RASTREABILIDADE", txt("N")},
                   {"UTILIZA_CONTROLE_PECA", num(0)},
                   {"DATA_PRODUCAO_DATA_ABATE", num(0)},
                   {"UTILIZA_SEPARACAO_LOTE", num(0)}});
        // The European destination groups boxes into lots of 500 kg, opens a new lot after two
        // idle hours, and samples the first box and four spread boxes of every lot.
        insertRow(sql_, QStringLiteral("KORVA_PEC.DESTINO_ABATE"),
                  {{"ID_DESTINO_ABATE", num(2)},
                   {"SIGLA", txt("UE")},
                   {"DESCRICAO", txt("União Europeia")},
                   {"TIPO_DESTINO", txt("E")},
                   {"MERCADO_INTERNO", num(0)},
                   {"MODELO_RASTREABILIDADE", txt("S")},
                   {"UTILIZA_CONTROLE_PECA", num(1)},
                   {"DATA_PRODUCAO_DATA_ABATE", num(0)},
                   {"EXIGE_ETIQUETA_INTERNA", num(0)},
                   {"PROGRAMADO_OP", num(1)},
                   {"UTILIZA_SEPARACAO_LOTE", num(1)},
                   {"QTDE_MAXIMA_KG_LOTE", num(500)},
                   {"FORMATACAO_LOTE", txt("DDMMAA\"UE\"SSS")},
                   {"TEMPO_PARADA_LOTE", num(2 * kHour)},
                   {"CONTROLE_LOTE_POR_OP", num(0)},
                   {"UTILIZA_COLETA_LOTE", num(1)},
                   {"COLETA_PRIMEIRA_CAIXA_LOTE", num(1)},
                   {"COLETA_ULTIMA_CAIXA_LOTE", num(0)},
                   {"COLETA_ALEATORIA_CAIXA_LOTE", num(1)},
                   {"QTDE_CAIXA_COLETA_LOTE", num(4)}});
        // The Chinese destination bounds its lots by the order's quantity and takes no samples:
        // an order must be weighed to its end before the line's next order of it.
        insertRow(sql_, QStringLiteral("KORVA_PEC.DESTINO_ABATE"),
                  {{"ID_DESTINO_ABATE", num(3)},
                   {"SIGLA", txt("CN")},
                   {"DESCRICAO", txt("China")},
                   {"TIPO_DESTINO", txt("E")},
                   {"MERCADO_INTERNO", num(0)},
                   {"MODELO_RASTREABILIDADE", txt("B")},
                   {"UTILIZA_CONTROLE_PECA", num(0)},
                   {"DATA_PRODUCAO_DATA_ABATE", num(0)},
                   {"EXIGE_ETIQUETA_INTERNA", num(0)},
                   {"PROGRAMADO_OP", num(0)},
                   {"UTILIZA_SEPARACAO_LOTE", num(1)},
                   {"QTDE_MAXIMA_KG_LOTE", num(100)},
                   {"FORMATACAO_LOTE", txt("DDMMAA\"CN\"SSS")},
                   {"TEMPO_PARADA_LOTE", num(2 * kHour)},
                   {"CONTROLE_LOTE_POR_OP", num(1)},
                   {"UTILIZA_COLETA_LOTE", num(0)}});
        insertRow(sql_, QStringLiteral("KORVA_VEN.ORDEM_VENDA"),
                  {{"ID_ORDEM_VENDA", num(2)},
                   {"CODIGO_EMPRESA", num(kDemoCompany)},
                   {"CODIGO_CLIENTE", num(1)},
                   {"ID_DESTINO_ABATE", num(3)},
                   {"DATA_EMISSAO", day(today_ - 3)},
                   {"SITUACAO", txt("A")}});
        insertRow(sql_, QStringLiteral("KORVA_VEN.ORDEM_VENDA"),
                  {{"ID_ORDEM_VENDA", num(1)},
                   {"CODIGO_EMPRESA", num(kDemoCompany)},
                   {"CODIGO_CLIENTE", num(1)},
                   {"ID_DESTINO_ABATE", num(2)},
                   {"DATA_EMISSAO", day(today_ - 7)},
                   {"SITUACAO", txt("A")}});
    }

    // Writes a production order and an hours-history row with the same id, opened at 06:00 of the
    // production day. An unprogrammed order gets a null programming date, and sales order 0
    // becomes null. Slaughter is the day before production; creation is 16:00 of that day.
    void order(int id, const char* name, int line, bool programmed, int priority, int salesOrder) {
        insertRow(sql_, QStringLiteral("KORVA_PCP.TABELA_PCP"),
                  {{"ID_TABELA_PCP", num(id)},
                   {"CODIGO_EMPRESA", num(kDemoCompany)},
                   {"DESCRICAO", txt(name)},
                   {"SITUACAO", txt("A")},
                   {"OPERACAO", txt("P")},
                   {"ORIGEM", txt("P")},
                   {"DATA_PROGRAMACAO", programmed ? day(productionDay_) : null()},
                   {"PRIORIDADE", num(priority)},
                   {"ID_LINHA_PRODUCAO", num(line)},
                   {"ID_ORDEM_VENDA", salesOrder ? num(salesOrder) : null()},
                   {"LOTE_ABATE_ETIQUETA", num(0)},
                   {"DATA_ABATE", day(productionDay_ - 1)},
                   {"DATA_CRIACAO", day(productionDay_ - 1 + 16 * kHour)},
                   {"USUARIO_CRIACAO", txt(QString::fromLatin1(kDemoOperator))}});
        insertRow(sql_, QStringLiteral("KORVA_PCP.HISTORICO_HORAS_TABELA_PCP"),
                  {{"ID_HISTORICO_HORAS", num(id)},
                   {"ID_TABELA_PCP", num(id)},
                   {"ID_LINHA_PRODUCAO", num(line)},
                   {"SITUACAO", txt("S")},
                   {"DATA_INICIO", day(productionDay_ + kShiftStart)},
                   {"USUARIO", txt(QString::fromLatin1(kDemoOperator))}});
    }

    // Writes an open item with nothing produced yet. Priority is the id's last digit (1022 gives
    // 2). Limits of 0 and 0 are written as given, as for the standard-weight picanha items, and
    // layout 0 becomes null.
    void item(int id, int order, int product, double quantity, const char* unit, double minKg,
              double maxKg, int layout = 0) {
        insertRow(sql_, QStringLiteral("KORVA_PCP.ITEM_TABELA_PCP"),
                  {{"ID_ITEM_TABELA_PCP", num(id)},
                   {"ID_TABELA_PCP", num(order)},
                   {"SEQUENCIAL_PRODUTO", num(product)},
                   {"SITUACAO", txt("A")},
                   {"PRIORIDADE_PRODUCAO", num(id % 10)},
                   {"QUANTIDADE_PRODUZIR", num(quantity)},
                   {"QUANTIDADE_PRODUZIDA", num(0)},
                   {"TOLERANCIA", num(5)},
                   {"TIPO_UNIDADE_MEDIDA", txt(unit)},
                   {"DATA_PRODUCAO", null()},
                   {"DATA_ETIQUETA", null()},
                   {"DATA_ABATE", day(productionDay_ - 1)},
                   {"IMPRIMIR_DATA_ABATE_REPROCESSO", num(0)},
                   {"QTD_MINIMA_PECAS", num(1)},
                   {"QTD_MAXIMA_PECAS", num(40)},
                   {"DIAS_VALIDADE", num(0)},
                   {"LIMITE_MINIMO_PESO", num(minKg)},
                   {"LIMITE_MAXIMO_PESO", num(maxKg)},
                   {"PERCENTUAL_VARIACAO_EMBALAGEM", num(10)},
                   {"TARA_ORDEM_PRODUCAO", num(0)},
                   {"ID_IDIOMA", num(1)},
                   {"IMPRIME_VALIDADE", num(1)},
                   {"SEXO", txt("M")},
                   {"ID_LAYOUT_EXP", layout ? num(layout) : null()},
                   {"FATOR_RASTREABILIDADE_DESOSSA", num(1)}});
    }

    void orders() {
        // Order 100 is the default order named in PARAMETROS, and orderOf sends serial-line
        // contrafile to it.
        order(100, "OP PADRAO - DESOSSA LINHA 04", kSerial, false, 5, 0);
        item(1001, 100, kContrafile, 500, "U", 18, 22);
        order(101, "OP 101 - CONTRAFILE LINHA 01", kAsuan, true, 1, 0);
        item(1011, 101, kContrafile, 300, "U", 18, 22);
        order(102, "OP 102 - CORTES LINHA 02", kAplipack, true, 1, 0);
        item(1021, 102, kContrafile, 200, "U", 18, 22);
        item(1022, 102, kPicanhaPadrao, 150, "U", 0, 0);
        order(103, "OP 103 - PICANHA E CARCACA LINHA 03", kTorfresma, true, 1, 0);
        item(1031, 103, kPicanhaPadrao, 150, "U", 0, 0);
        // Near its quantity: two half carcasses of the day's history leave six to pack, after
        // which the line closes the item and moves on to order 107.
        item(1032, 103, kMeiaCarcaca, 8, "U", 100, 125, kLayoutExportacao);
        order(104, "OP 104 - PICANHA LINHA 04", kSerial, true, 1, 0);
        item(1041, 104, kPicanhaPadrao, 120, "U", 0, 0);
        order(105, "OP 105 - ALCATRA UNIAO EUROPEIA", kSerial, true, 2, 1);
        // Unit P items count weight: the 1000 of item 1051 grows by each box's net kg in
        // registeredBox, while U items grow by one per box.
        item(1051, 105, kAlcatra, 1000, "P", 18, 22);
        // Not programmed: the serial line's alcatra moves to it once order 105 is done, and its
        // 60 kg are three boxes.
        order(106, "OP 106 - ALCATRA CHINA", kSerial, false, 3, 2);
        item(1061, 106, kAlcatra, 60, "P", 18, 22);
        order(107, "OP 107 - CARCACA LINHA 03", kTorfresma, false, 2, 0);
        item(1071, 107, kMeiaCarcaca, 600, "U", 100, 125, kLayoutExportacao);
        // The serial line packs in its process "Embalagem": a station on that line looks for
        // the items of that process.
        sql_.execute(QStringLiteral(
            "UPDATE KORVA_PCP.ITEM_TABELA_PCP SET ID_PROCESSO = 2 WHERE ID_TABELA_PCP IN "
            "(SELECT ID_TABELA_PCP FROM KORVA_PCP.TABELA_PCP WHERE ID_LINHA_PRODUCAO = 4)"));
        // Lot parameter 1 for production operations.
        insertRow(sql_, QStringLiteral("KORVA_PCP.PARAMETRO_LOTE"),
                  {{"ID_PARAMETRO_LOTE", num(1)},
                   {"CODIGO_EMPRESA", num(kDemoCompany)},
                   {"DESCRICAO", txt("Lote diário de produção")},
                   {"NUMERO_LOTE", txt("1")},
                   {"OPERACAO", txt("P")}});
    }

    // Pre-labels printed for a day of boxes on each automated line. The first boxes of each
    // line were already registered (see history); box 12 of the serial line is marked as a
    // sample that has not been collected yet. The reprocessing line has a few pre-labels of
    // contrafile boxes that come back from line 02.
    void preLabels() {
        // Ids come from preLabelId. ID_ALFA is P, then the line, then k in five digits, so box 7
        // ends in 00007. All are created at 05:00 of the production day, an hour before the shift
        // starts.
        for (const int line : {kAsuan, kAplipack, kTorfresma, kSerial, kReprocesso}) {
            const int count = line == kReprocesso ? kBoxesReprocessed : kBoxesPerLine;
            for (int k = 1; k <= count; ++k) {
                const int product = productOf(line, k);
                // orderOf sends the reprocessing line's pre-labels to order 102.
                const int order = orderOf(line, product);
                insertRow(sql_, QStringLiteral("KORVA_PCP.PRE_ETIQUETA"),
                          {{"ID_PRE_ETIQUETA", num(static_cast<double>(preLabelId(line, k)))},
                           {"ID_ALFA",
                            txt(QStringLiteral("P%1%2").arg(line).arg(k, 5, 10, QLatin1Char('0')))},
                           {"ID_LINHA_PRODUCAO", num(line)},
                           {"CODIGO_EMPRESA", num(kDemoCompany)},
                           {"SEQUENCIAL_PRODUTO", num(product)},
                           {"ID_TABELA_PCP", num(order)},
                           {"DATA_CRIACAO", day(productionDay_ + 5 * kHour)},
                           {"USUARIO_CRIACAO", txt(QString::fromLatin1(kDemoOperator))},
                           {"AMOSTRA", txt(line == kSerial && k == 12 ? "S" : "N")},
                           {"AMOSTRA_AUTOMATICA", num(0)},
                           {"ULTIMA_ETIQUETA_LOTE", num(0)}});
            }
        }
    }

    // Order of each pre-label and registered box. The serial line splits by product: alcatra to
    // 105, picanha to 104, other products to 100. Orders 106 and 107 are never returned, so no
    // seeded box belongs to them.
    int orderOf(int line, int product) const {
        switch (line) {
            case kAsuan:
                return 101;
            case kAplipack:
            case kReprocesso:
                return 102;
            case kTorfresma:
                return 103;
            default:
                return product == kAlcatra ? 105 : (product == kPicanhaPadrao ? 104 : 100);
        }
    }

    // Item of an order for a product. Order 105 and any order not listed fall to 1051; callers
    // only pass orders that orderOf returns.
    int itemOf(int order, int product) const {
        switch (order) {
            case 100:
                return 1001;
            case 101:
                return 1011;
            case 102:
                return product == kContrafile ? 1021 : 1022;
            case 103:
                return product == kPicanhaPadrao ? 1031 : 1032;
            case 104:
                return 1041;
            default:
                return 1051;
        }
    }

    // The registrations of the day so far: on each line its first boxes were registered, one
    // box was read again (ERROR_0005), one was too light (ERROR_0008) and one code was not a
    // pre-label (ERROR_0004); the Asuan line also failed once to read its tag names
    // (ERROR_9994). Times spread over the hours before now, on today's calendar date.
    void history() {
        // Events fill at most the last eight hours and never start before midnight. With now = D +
        // 10h the window starts at D + 2h; with now = D + 0.5h it starts at D.
        const double start = std::max(today_, now_ - 8 * kHour);
        // One minute is kept free before now. A shorter window is clamped to one minute, which can
        // place events after now.
        const double span = std::max(now_ - start - kMinute, kMinute);
        // The window is cut into 36 slots and each event takes the next one. With an eight-hour
        // window, events are about 13.3 minutes apart.
        const int events = 4 * 9;
        int automatic = 0;
        int entry = 0;
        // automatic also becomes the event's ID_PRODUCAO_AUTOMATICA, so ids grow in time order
        // across all lines.
        auto next = [&] {
            ++automatic;
            return start + span * automatic / events;
        };
        // Visits every integer from kAsuan through kSerial as a line id.
        for (int line = kAsuan; line <= kSerial; ++line) {
            if (line == kAsuan) {
                const double when = next();
                failure(automatic, line, 0, kErro9994, QString(), when);
            }
            // Box 1 of the serial line was taken as the sample of its separation lot.
            const int first = line == kSerial ? 2 : 1;
            // Other lines register boxes 1 to 5. The serial line, whose box 1 went to the sample,
            // registers 2 to 4.
            const int last = line == kSerial ? 4 : 5;
            if (line == kSerial) {
                const double when = next();
                failure(automatic, line, preLabelId(line, 1), kErro0020, readingOf(line, 1, 20720),
                        when);
            }
            for (int k = first; k <= last; ++k) {
                const double when = next();
                registeredBox(automatic, ++entry, line, k, when);
            }
            // The first registered box read again, at 20620 g, is rejected with ERROR_0005.
            double when = next();
            failure(automatic, line, preLabelId(line, first), kErro0005,
                    readingOf(line, first, 20620), when);
            // The box after the last registered one weighs 9000 g and is rejected with ERROR_0008,
            // so its pre-label gets no box.
            when = next();
            failure(automatic, line, preLabelId(line, last + 1), kErro0008,
                    readingOf(line, last + 1, 9000), when);
            // Pre-label 0 is written as null, while the reading carries box 99999, which has no
            // pre-label.
            when = next();
            failure(automatic, line, 0, kErro0004, readingOf(line, 99999, 20000), when);
        }
    }

    // The reading a conveyor would have delivered for the k-th box of a line.
    QString readingOf(int line, int k, int grams) const {
        // Boxes past 40, like the 99999 of an unknown code, take the product of box 40.
        const int product = productOf(line, std::min(k, kBoxesPerLine));
        // The reading is a nine-digit product code, a ten-digit pre-label id, R1, the three-digit
        // piece count 12, a percent sign, the grams and g. Product 1001, pre-label 400012 and
        // 20620 g give 0000010010000400012R1012%20620g.
        return QStringLiteral("%1%2R1%3%%4g")
            .arg(QString::fromLatin1(kProductCode[product]), 9, QLatin1Char('0'))
            .arg(preLabelId(line, k), 10, 10, QLatin1Char('0'))
            .arg(12, 3, 10, QLatin1Char('0'))
            .arg(grams);
    }

    // A rejected reading: no box, order or production date is written, and preLabel 0 becomes
    // null.
    void failure(int id, int line, qint64 preLabel, const QString& message, const QString& reading,
                 double when) {
        insertRow(sql_, QStringLiteral("KORVA_PCP.PRODUCAO_AUTOMATICA"),
                  {{"ID_PRODUCAO_AUTOMATICA", num(id)},
                   {"ID_LINHA_PRODUCAO", num(line)},
                   {"ID_PRE_ETIQUETA", preLabel ? num(static_cast<double>(preLabel)) : null()},
                   {"ID_LOTE_ENTRADA", null()},
                   {"ID_TABELA_PCP", null()},
                   {"DATA_PRODUCAO", null()},
                   {"DATA_CRIACAO", day(when)},
                   {"USUARIO_CRIACAO", txt(QString::fromLatin1(kDemoOperator))},
                   {"STRING_PLC", txt(reading)},
                   {"MENSAGEM_ERRO", txt(message)},
                   {"ORIGEM_AUTOMATICA", num(1)}});
    }

    void registeredBox(int id, int entry, int line, int k, double when) {
        const int product = productOf(line, k);
        const int order = orderOf(line, product);
        // Net kg is picanha's standard 10, alcatra's 20.1, or 19.5 + 0.1k for the others, e.g.
        // 19.8 for box 3.
        const double net =
            product == kPicanhaPadrao ? 10 : (product == kAlcatra ? 20.1 : 19.5 + 0.1 * k);
        // Tare is 0.35 for picanha. Other boxes use 0.5 for the packaging plus 0.01 for each of 12
        // pieces, giving 0.62. TARA_EMBALAGEM below is the tare minus the 0.35 box.
        const double tare = product == kPicanhaPadrao ? 0.35 : 0.5 + 0.01 * 12;
        // Every box is dated on the production day itself, with validity 30 days later.
        const double produced = productionDay_;
        insertRow(sql_, QStringLiteral("KORVA_PCP.LOTE_ENTRADA"),
                  {{"ID_LOTE_ENTRADA", num(entry)},
                   {"NUMERO_CAIXA", txt(boxNumber(entry, line))},
                   {"DATA_PRODUCAO", day(produced)},
                   {"SEQUENCIAL_PRODUTO", num(product)},
                   {"PESO", num(net)},
                   {"TIPO_MOVIMENTO", num(1)},
                   {"ESPECIE_MOVIMENTO", txt("PRD")},
                   {"DATA_VALIDADE", day(produced + 30)},
                   {"QUANTIDADE", num(12)},
                   {"TIPO_EMBALAGEM", txt("1")},
                   {"TARA_TOTAL", num(tare)},
                   {"PRODUCAO", num(1)},
                   {"CODIGO_ALMOXARIFADO", num(10)},
                   {"TARA_EMBALAGEM", num(tare - 0.35)},
                   {"TARA_CAIXA", num(0.35)},
                   {"DATA_ETIQUETA", day(when)},
                   {"USUARIO_CRIACAO", txt(QString::fromLatin1(kDemoOperator))},
                   {"ID_IDIOMA", num(1)},
                   {"DATA_IMPRESSA", day(produced)},
                   {"SEXO", txt("M")},
                   {"ORIGEM", txt("P")},
                   {"NOME_TERMINAL", txt("DEMO")},
                   {"ID_TABELA_PCP", num(order)},
                   {"ID_ITEM_TABELA_PCP", num(itemOf(order, product))},
                   {"ID_LINHA_PRODUCAO", num(line)},
                   {"CODIGO_SIF", num(4321)},
                   {"DATA_ABATE", day(productionDay_ - 1)},
                   {"PESO_PADRAO_REAL", product == kPicanhaPadrao ? num(10.12) : null()}});
        // The reading that produced the box carries gross grams rounded from net plus tare: box 3
        // of contrafile gives 20420.
        insertRow(sql_, QStringLiteral("KORVA_PCP.PRODUCAO_AUTOMATICA"),
                  {{"ID_PRODUCAO_AUTOMATICA", num(id)},
                   {"ID_LINHA_PRODUCAO", num(line)},
                   {"ID_PRE_ETIQUETA", num(static_cast<double>(preLabelId(line, k)))},
                   {"ID_LOTE_ENTRADA", num(entry)},
                   {"ID_TABELA_PCP", num(order)},
                   {"DATA_PRODUCAO", day(produced)},
                   {"DATA_CRIACAO", day(when)},
                   {"USUARIO_CRIACAO", txt(QString::fromLatin1(kDemoOperator))},
                   {"STRING_PLC",
                    txt(readingOf(line, k, static_cast<int>(std::lround((net + tare) * 1000))))},
                   {"MENSAGEM_ERRO", txt(kGerado)},
                   {"ORIGEM_AUTOMATICA", num(1)}});
        // Items counted in boxes ('U') grow by one, items counted by weight by the net weight.
        sql_.execute(
            QStringLiteral("UPDATE KORVA_PCP.ITEM_TABELA_PCP SET QUANTIDADE_PRODUZIDA = "
                           "QUANTIDADE_PRODUZIDA + CASE TIPO_UNIDADE_MEDIDA WHEN 'U' THEN 1 "
                           "ELSE ? END WHERE ID_ITEM_TABELA_PCP = ?"),
            {num(net), num(itemOf(order, product))});
    }

    // The day's open separation lot of the European cut: its first four boxes are in it, the
    // first of them taken as the lot's sample.
    void separationLots() {
        // Four boxes of 20.1 kg make 80.4 kg of the 500 kg limit. TOTAL_AMOSTRAS 5 counts the
        // first box, no last box and four spread boxes, matching destination 2.
        const int boxes = 4;
        insertRow(sql_, QStringLiteral("KORVA_PCP.LOTE_SEPARACAO"),
                  {{"ID_LOTE_SEPARACAO", num(1)},
                   {"CODIGO_EMPRESA", num(kDemoCompany)},
                   {"DATA_LOTE", day(productionDay_)},
                   {"SEQUENCIAL_PRODUTO", num(kAlcatra)},
                   {"SEQUENCIA_LOTE", num(1)},
                   {"PESO_LIMITE_LOTE", num(500)},
                   {"PESO_PRODUZIDO", num(20.1 * boxes)},
                   {"TOTAL_AMOSTRAS", num(1 + 0 + 4)},
                   {"SITUACAO", txt("A")}});
        for (int k = 1; k <= boxes; ++k) {
            const bool sample = k == 1;
            // Fills serial pre-labels 1 to 4 with the alcatra weight and tare, lot sequence k and
            // a time k minutes after 06:00. Only box 1 is an automatic sample, separated by the
            // operator an hour before now.
            sql_.execute(
                QStringLiteral(
                    "UPDATE KORVA_PCP.PRE_ETIQUETA SET PESO_LIQUIDO = ?, TARA = ?, PECAS = ?, "
                    "ID_LOTE_SEPARACAO = 1, SEQUENCIA_ETIQUETA = ?, DATA_CRIACAO = ?, "
                    "AMOSTRA = ?, AMOSTRA_AUTOMATICA = ?, DATA_SEPARACAO_AMOSTRA = ?, "
                    "USER_SEPARACAO_AMOSTRA = ?, ID_ITEM_TABELA_PCP = 1051 WHERE "
                    "ID_PRE_ETIQUETA = ?"),
                {num(20.1), num(0.62), num(12), num(k),
                 day(productionDay_ + kShiftStart + k * kMinute), txt(sample ? "S" : "N"),
                 num(sample ? 1 : 0), sample ? day(now_ - kHour) : null(),
                 sample ? txt(QString::fromLatin1(kDemoOperator)) : null(),
                 num(static_cast<double>(preLabelId(kSerial, k)))});
        }
    }

    // Raw material of the deboning order: the carcasses weighed into it and the groups that
    // tie the cuts to that raw material.
    void deboning() {
        // Deboning group 1: its cuts are contrafile, alcatra and picanha, and its raw material is
        // the half carcass.
        insertRow(sql_, QStringLiteral("KORVA_PCP.GRUPO_PRODUTO_DESOSSA"),
                  {{"ID_GRUPO_PRODUTO_DESOSSA", num(1)},
                   {"CODIGO_EMPRESA", num(kDemoCompany)},
                   {"DESCRICAO", txt("Cortes do traseiro")}});
        for (int product : {kContrafile, kAlcatra, kPicanhaPadrao}) {
            insertRow(sql_, QStringLiteral("KORVA_PCP.GRUPO_PRODUTO_DESOSSA_ITEM"),
                      {{"ID_GRUPO_PRODUTO_DESOSSA", num(1)}, {"SEQUENCIAL_PRODUTO", num(product)}});
        }
        insertRow(
            sql_, QStringLiteral("KORVA_PCP.GRUPO_MATERIA_PRIMA_DESOSSA"),
            {{"ID_GRUPO_PRODUTO_DESOSSA", num(1)}, {"SEQUENCIAL_PRODUTO_MP", num(kMeiaCarcaca)}});
        // Composition family 1 takes one contrafile and one alcatra.
        insertRow(sql_, QStringLiteral("KORVA_PCP.FAMILIA_COMPOSICAO"),
                  {{"ID_FAMILIA_COMPOSICAO", num(1)},
                   {"CODIGO_EMPRESA", num(kDemoCompany)},
                   {"DESCRICAO", txt("Contrafilé e alcatra da mesma peça")}});
        int id = 1;
        for (int product : {kContrafile, kAlcatra}) {
            insertRow(sql_, QStringLiteral("KORVA_PCP.FAMILIA_COMPOSICAO_PRODUTO"),
                      {{"ID_FAMILIA_COMPOSICAO_PRODUTO", num(id++)},
                       {"ID_FAMILIA_COMPOSICAO", num(1)},
                       {"SEQUENCIAL_PRODUTO", num(product)},
                       {"QUANTIDADE_COMPOSICAO", num(1)}});
        }
        // Four half-carcass weighings on the serial line, one minute apart after 06:00. Each is 60
        // pieces at 110 kg, 6600 kg. The first two feed order 100, the other two order 105.
        for (int w = 1; w <= 4; ++w) {
            insertRow(sql_, QStringLiteral("KORVA_PCP.PESAGEM_DESOSSA"),
                      {{"ID_PESAGEM_DESOSSA", num(w)},
                       {"ID_TABELA_PCP", num(w <= 2 ? 100 : 105)},
                       {"ID_LINHA_PRODUCAO", num(kSerial)},
                       {"SEQUENCIAL_PRODUTO", num(kMeiaCarcaca)},
                       {"QUANTIDADE_PECAS", num(60)},
                       {"PESO_LIQUIDO", num(60 * 110.0)},
                       {"DATA_PESAGEM", day(productionDay_ + kShiftStart + w * kMinute)},
                       {"USUARIO_CRIACAO", txt(QString::fromLatin1(kDemoOperator))},
                       {"ESTORNO", num(0)}});
        }
        // One right-side carcass of 112 kg from the previous day's slaughter, classified into item
        // 1032 of order 103 on the Torfresma line.
        insertRow(sql_, QStringLiteral("KORVA_PEC.CARCACA_PESAGEM"),
                  {{"ID_CARCACA_PESAGEM", num(1)},
                   {"CODIGO_EMPRESA", num(kDemoCompany)},
                   {"DATA_ABATE", day(productionDay_ - 1)},
                   {"SEQUENCIA_ABATE", num(1)},
                   {"LADO", txt("D")},
                   {"PESO", num(112)},
                   {"SEXO", txt("M")}});
        insertRow(sql_, QStringLiteral("KORVA_PEC.CARCACA_CLASSIFICACAO"),
                  {{"ID_CARCACA_CLASSIFICACAO", num(1)},
                   {"ID_CARCACA_PESAGEM", num(1)},
                   {"ID_TABELA_PCP", num(103)},
                   {"ID_ITEM_TABELA_PCP", num(1032)},
                   {"ID_LINHA_PRODUCAO", num(kTorfresma)},
                   {"RESULTADO_CLASSIFICACAO", txt("EX")},
                   {"QUANTIDADE_PECAS", num(1)},
                   {"DATA_CLASSIFICACAO", day(productionDay_ + kShiftStart)},
                   {"ESTORNO", num(0)}});
    }

    // Held by reference, so the SqlExec must outlive the seeder.
    const SqlExec& sql_;
    double now_;
    double today_ = 0;
    // The calendar day the current production belongs to; before 06:00 it is the day before
    // today_.
    double productionDay_ = 0;
};

}  // namespace

// Each part is seeded once: the plant only when no company exists, the station only when it has no
// scale parameter row. Calling again for the same station adds nothing and returns both flags
// false.
DemoSeedResult seedDemoPlant(EngineConnection& connection, const QString& station) {
    // The name is checked and stored trimmed and upper-case: " caixa 01 " becomes "CAIXA 01".
    const QString name = station.trimmed().toUpper();
    // A blank name is rejected before any SQL runs.
    if (name.isEmpty()) {
        throw platform::db::DbError(QStringLiteral("Informe o nome da estação de trabalho."));
    }
    const SqlExec sql(connection.handle());
    DemoSeedResult result;
    inTransaction(sql, true, [&] {
        if (sql.scalar(QStringLiteral("SELECT count(*) FROM KORVA_FIS.EMPRESA")).asInteger() == 0) {
            // The seeder takes the connection's current time as a day count, so all seeded dates
            // follow that clock.
            PlantSeeder(sql, platform::db::toDayCount(connection.now()).days).seed();
            result.plantSeeded = true;
        }
        // Runs whether or not the plant was just seeded, so another station can be added to an
        // existing plant.
        if (sql.scalar(QStringLiteral("SELECT count(*) FROM KORVA_PCP.PARAMETRO_BALANCA WHERE "
                                      "CODIGO_EMPRESA = ? AND ESTACAO = ?"),
                       {num(kDemoCompany), txt(name)})
                .asInteger() == 0) {
            seedStation(sql, name);
            result.stationAdded = true;
        }
    });
    return result;
}

}  // namespace server
