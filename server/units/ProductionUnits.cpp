#include "platform/db/DbError.h"
#include "server/SqlExec.h"
#include "server/units/Units.h"

#include <QDate>

#include <cmath>

namespace server::units {

using platform::db::DayCount;
using platform::db::Value;
using server::engine::EngineConnection;

namespace {

// Ids below this value belong to rows seeded with the demo plant; the sequences of those
// tables start here so that they never hand out a seeded id.
constexpr double kFirstSequenceValue = 1000;

double timeOfDay(double days) {
    return days - std::floor(days);
}

// Whether the time of day `t` (a fraction of a day) lies in the shift [start, end); a shift
// whose end lies before its start runs across midnight.
bool inShift(double t, double start, double end) {
    if (start <= end) {
        return t >= start && t < end;
    }
    return t >= start || t < end;
}

// The newest history code of an order, optionally of one line.
Value latestHistory(const SqlExec& sql, double order, const std::optional<double>& line) {
    if (line) {
        return sql.scalar(
            QStringLiteral("SELECT SITUACAO FROM KORVA_PCP.HISTORICO_HORAS_TABELA_PCP "
                           "WHERE ID_TABELA_PCP = ? AND ID_LINHA_PRODUCAO = ? ORDER "
                           "BY ID_HISTORICO_HORAS DESC LIMIT 1"),
            {Value::fromFloat(order), Value::fromFloat(*line)});
    }
    return sql.scalar(QStringLiteral("SELECT SITUACAO FROM KORVA_PCP.HISTORICO_HORAS_TABELA_PCP "
                                     "WHERE ID_TABELA_PCP = ? ORDER BY ID_HISTORICO_HORAS DESC "
                                     "LIMIT 1"),
                      {Value::fromFloat(order)});
}

}  // namespace

QString separationLotLabel(const QDate& day, const QString& productCode, qint64 sequence,
                           const QString& format) {
    // Elements of the lot format, each a run of one letter: DD day, MM month, AA or AAAA year,
    // JJJ day of the year, P... product code and S... lot sequence, both left-padded with
    // zeros to the run's length. Text in double quotes and every other character is copied.
    // Without a format the label is DDMMAA followed by "-" and the sequence in three digits.
    const QString pattern =
        format.trimmed().isEmpty() ? QStringLiteral("DDMMAA-SSS") : format.trimmed();
    QString out;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        if (c == u'"') {
            const qsizetype close = pattern.indexOf(u'"', i + 1);
            const qsizetype end = close < 0 ? pattern.size() : close;
            out += pattern.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) {
            ++run;
        }
        const int width = static_cast<int>(run);
        const QChar zero = u'0';
        switch (c.toUpper().unicode()) {
            case u'D':
                out += QString::number(day.day()).rightJustified(width, zero);
                break;
            case u'M':
                out += QString::number(day.month()).rightJustified(width, zero);
                break;
            case u'A': {
                const QString year = QString::number(day.year());
                out += width >= 4 ? year : year.right(width);
                break;
            }
            case u'J':
                out += QString::number(day.dayOfYear()).rightJustified(width, zero);
                break;
            case u'P':
                out += productCode.rightJustified(width, zero);
                break;
            case u'S':
                out += QString::number(sequence).rightJustified(width, zero);
                break;
            default:
                out += pattern.mid(i, run);
                break;
        }
        i += run;
    }
    return out;
}

const std::vector<SequenceDefinition>& productionSequences() {
    static const std::vector<SequenceDefinition> sequences = {
        {QStringLiteral("KORVA_PCP.SQ_LOTE_ENTRADA"), kFirstSequenceValue, 1},
        {QStringLiteral("KORVA_PCP.SQ_PRODUCAO_AUTOMATICA"), kFirstSequenceValue, 1},
        {QStringLiteral("KORVA_PCP.SQ_NUMERO_CAIXA"), kFirstSequenceValue, 1},
        {QStringLiteral("KORVA_PCP.SQ_LOTE_SEPARACAO"), kFirstSequenceValue, 1},
    };
    return sequences;
}

const std::vector<VariableDefinition>& productionVariables() {
    // Package state of KORVA_PCP.PKG_LOTE_ENTRADA: whether the session is cancelling the print
    // of a lot entry's label (0 or 1) and the reason given for not printing it.
    static const std::vector<VariableDefinition> variables = {
        {QStringLiteral("KORVA_PCP.PKG_LOTE_ENTRADA.V_CANCELANDO_IMPRESSAO"),
         QStringLiteral("NUMBER"), Value::fromInteger(0)},
        {QStringLiteral("KORVA_PCP.PKG_LOTE_ENTRADA.V_MOTIVO_NAO_IMPRESSAO"),
         QStringLiteral("VARCHAR2"), Value()},
    };
    return variables;
}

void registerProductionUnits(EngineConnection& c) {
    for (const SequenceDefinition& s : productionSequences()) {
        c.addSequence(s.name, s.startWith, s.incrementBy);
    }
    for (const VariableDefinition& v : productionVariables()) {
        c.addPackageVariable(v.name, v.initial);
    }

    // PKG_HISTORICO_HORAS_TABELA_PCP.SITUACAO_HISTORICO(id_tabela_pcp[, id_linha_producao]): the
    // code of the order's newest working-hour history row ('A' released, 'S' in production,
    // 'P' paused, 'F' finished), optionally of one line; null without history.
    c.addFunction(
        QStringLiteral("KORVA_PCP.PKG_HISTORICO_HORAS_TABELA_PCP.SITUACAO_HISTORICO"), 1, 2,
        [](EngineConnection& conn, const Args& args) {
            const QString unit =
                QStringLiteral("KORVA_PCP.PKG_HISTORICO_HORAS_TABELA_PCP.SITUACAO_HISTORICO");
            const std::optional<double> order = numberArg(args, 0, unit);
            if (!order) {
                return Value();
            }
            return latestHistory(SqlExec(conn.handle()), *order, numberArg(args, 1, unit));
        });

    // PKG_HISTORICO_HORAS_TABELA_PCP.SITUACAO_TABELA_PCP(id_tabela_pcp): the order's state in
    // words: "Cancelada" or "Encerrada" by the order's own situation, otherwise by its newest
    // history row "Iniciada" ('A' or 'S'), "Parada" ('P'), "Finalizada" ('F'), and
    // "Não Iniciada" without history. Null for an unknown order.
    c.addFunction(
        QStringLiteral("KORVA_PCP.PKG_HISTORICO_HORAS_TABELA_PCP.SITUACAO_TABELA_PCP"), 1, 1,
        [](EngineConnection& conn, const Args& args) {
            const std::optional<double> order = numberArg(
                args, 0,
                QStringLiteral("KORVA_PCP.PKG_HISTORICO_HORAS_TABELA_PCP.SITUACAO_TABELA_PCP"));
            if (!order) {
                return Value();
            }
            const SqlExec sql(conn.handle());
            const std::vector<Row> rows = sql.query(
                QStringLiteral("SELECT SITUACAO FROM KORVA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = ?"),
                {Value::fromFloat(*order)});
            if (rows.empty()) {
                return Value();
            }
            const QString own = rows.front().front().asString();
            if (own == QStringLiteral("C")) {
                return Value::fromString(QStringLiteral("Cancelada"));
            }
            if (own == QStringLiteral("E") || own == QStringLiteral("F")) {
                return Value::fromString(QStringLiteral("Encerrada"));
            }
            const QString code = latestHistory(sql, *order, std::nullopt).asString();
            if (code == QStringLiteral("A") || code == QStringLiteral("S")) {
                return Value::fromString(QStringLiteral("Iniciada"));
            }
            if (code == QStringLiteral("P")) {
                return Value::fromString(QStringLiteral("Parada"));
            }
            if (code == QStringLiteral("F")) {
                return Value::fromString(QStringLiteral("Finalizada"));
            }
            return Value::fromString(QStringLiteral("Não Iniciada"));
        });

    // PKG_LINHA_PRODUCAO.VISUALIZAOPTURNO(id_tabela_pcp, id_linha_producao[, modo]): 1 when the
    // order may be produced now, 0 when its shifts exclude the server time. The order's own
    // shifts decide, else those of the line. With no shift at all the order is visible in mode
    // 'I' (the default) and null (no rule) in any other mode.
    c.addFunction(
        QStringLiteral("KORVA_PCP.PKG_LINHA_PRODUCAO.VISUALIZAOPTURNO"), 2, 3,
        [](EngineConnection& conn, const Args& args) {
            const QString unit = QStringLiteral("KORVA_PCP.PKG_LINHA_PRODUCAO.VISUALIZAOPTURNO");
            const std::optional<double> order = numberArg(args, 0, unit);
            const std::optional<double> line = numberArg(args, 1, unit);
            const QString mode =
                args.size() > 2 ? textArg(args, 2).trimmed().toUpper() : QStringLiteral("I");
            const SqlExec sql(conn.handle());
            std::vector<Row> shifts;
            if (order) {
                shifts = sql.query(
                    QStringLiteral(
                        "SELECT T.HORA_INICIO, T.HORA_FIM FROM KORVA_PCP.TABELA_PCP_TURNO "
                        "OT JOIN KORVA_PCP.TURNO T ON T.ID_TURNO = OT.ID_TURNO WHERE "
                        "OT.ID_TABELA_PCP = ?"),
                    {Value::fromFloat(*order)});
            }
            if (shifts.empty() && line) {
                shifts = sql.query(
                    QStringLiteral("SELECT T.HORA_INICIO, T.HORA_FIM FROM "
                                   "KORVA_PCP.LINHA_PRODUCAO_TURNO LT JOIN KORVA_PCP.TURNO T ON "
                                   "T.ID_TURNO = LT.ID_TURNO WHERE LT.ID_LINHA_PRODUCAO = ?"),
                    {Value::fromFloat(*line)});
            }
            if (shifts.empty()) {
                return mode == QStringLiteral("I") ? Value::fromInteger(1) : Value();
            }
            const double now = timeOfDay(platform::db::toDayCount(conn.now()).days);
            for (const Row& s : shifts) {
                if (inShift(now, timeOfDay(s[0].asFloat()), timeOfDay(s[1].asFloat()))) {
                    return Value::fromInteger(1);
                }
            }
            // Out of its shifts: 0, not null, since callers read null as "no rule" with
            // nvl(..., 1) = 1 and would show the order anyway.
            return Value::fromInteger(0);
        });

    // PKG_PARAMETRO_BALANCA_ITEM.SETAR_PORTA_SERIAL_BALANCA(p_id_parametro_balanca_item,
    // p_porta): stores the serial port on which a station's scale was found, in upper case.
    // An item that does not exist is an error, so a detected port is never lost in silence.
    c.addProcedure(
        QStringLiteral("KORVA_PCP.PKG_PARAMETRO_BALANCA_ITEM.SETAR_PORTA_SERIAL_BALANCA"), 2, 2,
        [](EngineConnection& conn, const Args& args) {
            const QString unit =
                QStringLiteral("KORVA_PCP.PKG_PARAMETRO_BALANCA_ITEM.SETAR_PORTA_SERIAL_BALANCA");
            const std::optional<double> item = numberArg(args, 0, unit);
            const QString port = textArg(args, 1).trimmed().toUpper();
            if (port.isEmpty()) {
                raiseUnitError(QStringLiteral("ORA-20002: Porta serial da balança não informada."),
                               unit);
            }
            const int changed =
                item ? SqlExec(conn.handle())
                           .execute(QStringLiteral("UPDATE KORVA_PCP.PARAMETRO_BALANCA_ITEM SET "
                                                   "PORTA = ? WHERE ID_PARAMETRO_BALANCA_ITEM = ?"),
                                    {Value::fromString(port), Value::fromFloat(*item)})
                     : 0;
            if (changed == 0) {
                raiseUnitError(QStringLiteral("ORA-20003: Balança %1 não cadastrada na estação.")
                                   .arg(item ? platform::db::plainNumber(*item) : QString()),
                               unit);
            }
            return Value();
        },
        EngineConnection::Access::Writes);

    // PKG_LOTE_SEPARACAO.ETIQUETA_LOTE(data_lote, codigo_produto, sequencia_lote,
    // formatacao_lote): the separation lot's label text (see separationLotLabel). Null when the
    // day or the sequence is missing.
    c.addFunction(QStringLiteral("KORVA_PCP.PKG_LOTE_SEPARACAO.ETIQUETA_LOTE"), 4, 4,
                  [](EngineConnection&, const Args& args) {
                      const QString unit =
                          QStringLiteral("KORVA_PCP.PKG_LOTE_SEPARACAO.ETIQUETA_LOTE");
                      const std::optional<DayCount> day = dateArg(args, 0, unit);
                      const std::optional<double> sequence = numberArg(args, 2, unit);
                      if (!day || !sequence) {
                          return Value();
                      }
                      return Value::fromString(separationLotLabel(
                          platform::db::fromDayCount(*day).date(), textArg(args, 1).trimmed(),
                          static_cast<qint64>(std::trunc(*sequence)), textArg(args, 3)));
                  });
}

}  // namespace server::units
