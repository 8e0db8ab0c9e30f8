#pragma once

#include <QString>

// The statement texts of the station screen, in the server's Oracle dialect, each tagged with
// the station's program tag after its first keyword. The screen's statements of the same names
// are set up with them; the reading thread copies the screen's statements it works on.
namespace ConsultasEstacao {

// The user's active automated lines plus the pseudo-line "TODAS" (id 0, company 1), ordered by
// description. Columns as the line's record in KORVA_PCP.LINHA_PRODUCAO.
QString Q_Empresa();
// The user's lines of one conveyor supplier, for the pseudo-line "TODAS".
QString Q_ValidaTodasLinhasAplipack();
QString Q_ValidaTodasLinhasTorfresma();
// The company's production parameters, parameter :codigo_empresa.
QString Q_Parametros();
// The line's processes weighed manually at the exit, parameter :ID_LINHA_PRODUCAO.
QString Q_Processo();
// The day's automatic production rows of a line (0 for every line), newest first; parameters
// :data_criacao (date) and :id_linha_producao.
QString MainTable();
// The rows of MainTable created from :desde (a date within the day) to the day's end.
QString MainTableDesde();
// The rows of MainTableDesde whose id is above :ultimo_id.
QString MainTableDesdeApos();
// The number of rows MainTableDesde gives whose id is not above :ultimo_id (column
// "quantidade"), counted by the server.
QString MainTableDesdeContagem();
// The controller tag names of the station, parameters :codigo_empresa and :estacao.
QString Q_ParametrosPLC();
// The fixed reference table of the error codes (30 rows: CODIGO, DESCRICAO, LABEL1, LABEL2).
QString Q_ListError();

}  // namespace ConsultasEstacao
