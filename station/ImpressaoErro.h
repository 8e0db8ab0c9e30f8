#pragma once

#include <QString>

// The error label of a rejected box, printed on the reading thread when the line asks for it
// (imprime_etiqueta_erro = 1). `numero` is the id of the failure row, `idioma` the line's
// default language (0 prints with language 14). The job goes to the station's printer port
// (PORTA_IMPRESSORA_1 of the screen's production parameters, trimmed) with the line's error
// pre-label layout (ID_LAYOUT_PRE_ETQ_ERRO of the thread's Q_LinhaProducao), through the print
// queue for print files and without the printer lock, on the connection "data_base", for the
// session's company. Waits until the job has finished. True when the label job ran, false when
// it could not be started or anything raised; never raises.
bool ImpressaoErro(const QString& numero, double idioma, const QString& portaImpressora,
                   double idLayoutPreEtqErro);
