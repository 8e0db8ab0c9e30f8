#pragma once

#include "platform/db/Value.h"

#include <QString>

#include <vector>

namespace sim {
class ErpLink;
struct ErpPlace;
}  // namespace sim

// The settings the line runner changes for one run (a line's controller port and weighing
// window, the station's printer port and PLC tag server). A plant's data must not keep them when
// the run is killed, so each change is first written, with the value it replaces, to an undo
// journal in a folder of the server's (see journalFolder), locked by the running process. The run
// puts the values back at its end and removes its journal; a journal whose process died is
// replayed by the next program that calls restoreLeftOverrides on the server.
namespace host::line {

// Which settings the runner may change: a journal names nothing else, so a journal edited by
// hand cannot reach other tables or columns.
enum class Override {
    LineWeighingWindow,  // KORVA_PCP.LINHA_PRODUCAO.TIMEOUT_PESAGEM, by line
    LineControllerPort,  // KORVA_PCP.LINHA_PRODUCAO.PORT_AUTOMATIZACAO, by line
    StationPrinterPort,  // KORVA_PCP.PARAMETRO_BALANCA.PORTA_IMPRESSORA_1, by parameter id
    StationTagServer,    // KORVA_PCP.PARAMETRO_BALANCA.PLC_TAG_SERVER, by parameter id
};

// Where the journals of runs on a server are kept: an embedded server's data folder; for a
// PostgreSQL server a folder of this user's state directory ($XDG_STATE_HOME, else
// ~/.local/state) under korva/line-runner, named after the server's host, port and database, so
// that every run on the same server finds the journals of the runs before it.
QString journalFolder(const sim::ErpPlace& place);

class Overrides {
public:
    // The journal is created in `folder` on the first change.
    Overrides(const sim::ErpLink& link, QString folder);
    // Puts every changed setting back (newest change first) and removes the journal.
    ~Overrides();
    Overrides(const Overrides&) = delete;
    Overrides& operator=(const Overrides&) = delete;

    // Sets the setting of `key` to `value` for the run, after the journal holds its old value.
    // Throws platform::db::DbError when the journal cannot be written (then nothing changed).
    void set(Override what, double key, const platform::db::Value& value);

private:
    struct Change {
        Override what;
        double key = 0;
        platform::db::Value old;
        platform::db::Value set;
    };
    void journal(const Change& change);

    const sim::ErpLink& link_;
    const QString folder_;
    QString path_;
    int fd_ = -1;
    std::vector<Change> changes_;
};

// Replays the journals of runs that ended without putting their settings back (killed), newest
// first, and removes them; a journal still locked by a running process is left alone. A setting
// changed by someone else since the run set it keeps its new value. Returns how many settings
// were put back; journals that cannot be read are left in place and reported in `problems`.
int restoreLeftOverrides(const sim::ErpLink& link, const QString& folder,
                         QString* problems = nullptr);

}  // namespace host::line
