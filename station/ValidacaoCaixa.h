#pragma once

#include "station/ConsultasLeitura.h"
#include "station/DadosCaixa.h"

#include <QString>

#include <atomic>
#include <functional>

// What the validation of a box needs of the reading thread and the station screen, captured
// by the thread, plus the steps that belong to other parts of the station.
struct TContextoValidacao {
    // Conveyor supplier of the line: "Asuan", "Aplipack", "Torfresma" or anything else.
    QString vEsteira;
    // The screen's company (codigo_empresa of the chosen line).
    double codigoEmpresa = 0;
    // The screen's chosen process (id_processo of Q_Processo's current row; 0 = any) and its
    // warehouse (CODIGO_ALMOXARIFADO of that row; 0 when none).
    double idProcesso = 0;
    double codigoAlmoxarifadoProcesso = 0;
    // The station name shown on the screen (nome_terminal of the lot entry).
    QString nomeTerminal;
    // The screen's SIF code: read for the lot entry and refreshed from the company's
    // parameters at each order search. May be null; then only the box uses the value read.
    std::atomic<int>* codigoSIF = nullptr;

    // The box number for the lot entry (GerarNumeroCaixa); an empty text when none can be
    // made. Unset: the box is booked without a number, which the label generator then makes.
    std::function<QString(const TDadosCaixa&)> gerarNumeroCaixa;
    // The label job of a registered box (GeraEtiquetaCaixa with the box number). It waits for
    // the job; on failure it sets vERRO itself. Unset: no label is printed.
    std::function<void(TDadosCaixa&, TConsultasLeitura&, const QString& numeroCaixa)>
        geraEtiquetaCaixa;
    // The end of a registered box: the answer to the controller and the screen's waiting
    // status and grid refresh. Runs after the label job, also when it set ERROR_9992.
    std::function<void(TDadosCaixa&)> aoRegistrarCaixa;

    // A booking that meets the database busy with another writer is tried again, from the
    // used-box check on, until this many milliseconds have passed since its first attempt;
    // then the box is rejected with kTextoBancoOcupado and the station goes on.
    int prazoBancoOcupadoMs = 60000;
    // Tells the operator that the booking waits for the database (the status line), with the
    // seconds waited so far and the bound; also called from another thread each second while
    // an attempt waits for the write lock, so it must be safe from any thread. The last
    // attempt may end up to the server's busy time-out after the bound. Unset: nothing is
    // shown.
    std::function<void(int segundos, int prazoSegundos)> aoAguardarBanco;
    // Waits before the next attempt; returns false when the station is being stopped (the box
    // is then rejected as above). Unset: a plain sleep.
    std::function<bool(int ms)> aguardarNovaTentativa;
};

// The error text of a box whose booking found the database busy for longer than the bound: the
// box was not booked and must be read again. It names no engine detail.
extern const QString kTextoBancoOcupado;

// Whether a failure is the server undoing a transaction to end a deadlock or a serialisation
// conflict with another one; the same work may succeed when tried again at once.
bool ConflitoEntreTransacoes(const std::exception& erro);

// Whether a failure is the database being busy with another writer (a lock wait that timed
// out), after which the same work may succeed when tried again.
bool BancoOcupado(const std::exception& erro);

// Validates and registers the box whose reading is in `caixa.FRetorno`: takes the reading
// apart, checks the pre-label, the line, the order, pieces and weight, raw material,
// separation lots and sampling, and books a valid box (lot entry, the order item's quantity,
// the production row) in one transaction, so that a box is booked completely or not at all
// and two stations reading the same pre-label book it once. Then it runs the label job and
// the success tail. A rejected box leaves its error text in `caixa.vERRO` (the separation lot
// and pre-label changes of a sampled box stay written) and the caller records the failure.
// An unexpected failure (a reading that is not a number, a failing statement) throws; then
// nothing of the box's booking is written and none of its ids (lot entry, production row, box
// number) is left in `caixa`, so the failure row points at nothing and the same pre-label books
// at its next reading. A database busy with another writer is waited for (see
// TContextoValidacao::prazoBancoOcupadoMs) instead of stopping the station; a booking the
// server undid to end a deadlock with another one is tried again a few times, then rejected
// with kTextoBancoOcupado.
void ValidaERegistraCaixa(TDadosCaixa& caixa, TConsultasLeitura& q, const TContextoValidacao& ctx);
