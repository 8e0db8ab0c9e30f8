#pragma once

#include "peripherals/Balanca.h"
#include "peripherals/DescobertaPerifericos.h"
#include "peripherals/ParametrizacaoPeriferico.h"
#include "peripherals/Pesagem.h"
#include "platform/Result.h"
#include "platform/db/Value.h"
#include "station/CamposTroca.h"
#include "station/ConsultasLeitura.h"
#include "station/DadosCaixa.h"
#include "station/ThreadLeituraBase.h"
#include "station/ThreadLeituraOpc.h"

#include "platform/serial/PacketFramer.h"
#include "platform/serial/SerialPort.h"

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TF_ProducaoAutomatizada;
struct TContextoValidacao;

// The steps of a box that belong to other parts of the station: validating and registering a
// box, and printing a failed box's error label. The reading thread calls them; the module
// fills them with the station's own (PassosCaixaPadrao), tests may put others in.
struct TPassosCaixa {
    // Validates and registers the box in `caixa.FRetorno`; leaves a rejection in vERRO and
    // raises on an unexpected failure. `ctx` carries the screen's values and the hooks for the
    // box number, the label job and the success tail.
    std::function<void(TDadosCaixa& caixa, TConsultasLeitura& q, TContextoValidacao& ctx)>
        validarERegistrar;
    // The box number of a box about to be booked (empty text when none can be made).
    std::function<QString(const TDadosCaixa& caixa)> gerarNumeroCaixa;
    // The label job of a registered box; a null text when it ran, else the failure's text.
    std::function<QString(TDadosCaixa& caixa, TConsultasLeitura& q, const QString& numero,
                          const QString& portaImpressora)>
        geraEtiquetaCaixa;
    // The error label of a failed box (row id, language, printer port, the line's error layout).
    std::function<bool(const QString& numero, double idioma, const QString& porta, double idLayout)>
        impressaoErro;
};

// The reading thread of the station: created on the screen thread when the operator starts the
// station, it prepares its own statements and the connection to the line's controller or to
// the reader and scale, then reads, validates and registers one box after another until it is
// asked to stop. It changes the screen only through calls queued to the screen thread; the
// screen's peripheral components hand it their texts through the exchange fields.
class TThreadLeitura : public ThreadLeituraBase {
    Q_OBJECT

public:
    // Builds a thread for the screen's chosen line (Create): the statement copies, then the
    // peripherals or the controller link. A start abandoned after a warning gives an empty
    // error; a set-up failure of the controller link gives a thread that records it and ends
    // at once, leaving the screen stopped.
    static platform::Result<std::unique_ptr<ThreadLeituraBase>> Criar(TF_ProducaoAutomatizada& tela,
                                                                      TPassosCaixa passos);
    ~TThreadLeitura() override;

    QString vEsteira() const override { return vEsteira_; }
    void LimpaVariaveisLeitura() override;
    void setIdioma(double idioma) override;
    void EscreveTagEscrita(const QString& valor) override;
    void DesconectarThread() override;

    // The next box reading in the common reading format; empty when none (then vERRO may hold
    // the controller's error) or when a stop was requested. Runs on the reading thread.
    QString GetValue();
    // `texto` left-padded with "0" to `largura` characters; a longer text is kept as it is.
    static QString CompletaZerosEsquerda(const QString& texto, int largura);

    // What the thread holds, for the screen and for tests.
    const TDadosCaixa& caixa() const { return caixa_; }
    const QString& FStringAnterior() const { return FStringAnterior_; }
    bool preparacaoFalhou() const { return !falhaPreparacao_.isEmpty(); }
    QTcpServer* servidorAutomatizacao() const { return ssServerAutomatizacao; }
    QTcpSocket* clienteAutomatizacao() const { return ssClientAutomatizacao; }
    QObject* conexaoBalanca() const;
    platform::serial::SerialPort* portaLeitor() const { return ComPortLeitor; }
    platform::serial::PacketFramer* framerBalanca() const { return DataPacketBalanca; }
    const peripherals::ListaBalancas& FListaDeBalanca() const { return FListaDeBalanca_; }
    const peripherals::TParametrizacaoPeriferico& parametroPeriferico() const {
        return parametroPeriferico_;
    }
    const peripherals::TBalanca& objBalanca() const { return objBalanca_; }

protected:
    // Execute: the cycle, its error trap and its clean-up.
    void run() override;
    void aoSolicitarParada() override;

private:
    TThreadLeitura(TF_ProducaoAutomatizada& tela, TPassosCaixa passos);

    // Creation steps, on the screen thread.
    void capturarTela();
    void CriaQuerys();
    void LiberaQuerys();
    // Returns false when the start was abandoned after a warning.
    bool VerificarPerifericos();
    void AssumirLinhaDoControlador(double idLinha);
    void CriarComponentesLeitorBalanca();
    void CriaListaBalanca();
    void SetarConfiguracaoBalanca();
    void SetarConfiguracaoLeitor();
    void ConectarClienteAutomatizacao(const QString& host, int porta);
    // Watches a device's TCP connection: when it is lost while the station runs, the status line
    // says so and `reconectar` is tried every second until it is back, when the waiting text
    // returns. Texts already received stay queued, so no box is lost or doubled. With
    // `jaAusente`, a connection that is not up yet is tried again the same way.
    // The same for the barcode reader's serial port: a device that goes away is opened again.
    void vigiarLeitor();
    void vigiarConexao(QAbstractSocket* socket, const QString& textoPerdida,
                       std::function<void()> reconectar, bool jaAusente);
    void ConectarServidorAutomatizacao(int porta);
    void PrepararOpc();

    // Cycle steps, on the reading thread.
    void ciclo();
    // Clears the box values and the scale's packet at the start of a cycle.
    void LimpaVariaveisCaixa();
    void RegistrarFalha();
    // The row of an error that ended the cycle; `texto` is the error's own text, recorded when
    // no box error was set.
    void RegistrarFalhaInesperada(const QString& texto);
    // The box error of a received text that cannot be a reading: the code's text, the reason
    // and the text itself, cut to a length a row and the grid can show.
    static QString mensagemLeituraInvalida(int codigo, const QString& motivo, const QString& texto);
    // Sets vERRO for texts a full queue had to drop.
    void RegistrarPerda(const CamposTroca::Retirada& retirada);
    // The values of a failure row, taken from the box when it failed, so that a row the busy
    // database kept out can be written later as it was.
    struct LinhaFalha {
        double linha = 0;
        QString stringPlc;
        QString idTabelaPcp;
        QString mensagem;
        std::optional<double> idPreEtiqueta;
        std::optional<double> idLoteEntrada;
        platform::db::Value dataProducao;
    };
    LinhaFalha montarLinhaFalha(int idLinha, bool preEtiquetaSemErro0004) const;
    // Draws the row's id and writes it, once; raises what the database raises.
    void gravarLinhaFalha(const LinhaFalha& linha);
    void inserirLinhaFalha(int idLinha, bool preEtiquetaSemErro0004);
    // The cycle's failure row: a database busy with another writer is waited for (status line)
    // until the box's bound has passed; then the row is kept to be written when the database
    // is free again, the screen says so, and false is returned. Other failures raise.
    bool registrarLinhaFalha(int idLinha, bool preEtiquetaSemErro0004);
    // Writes the kept rows, oldest first, one attempt each; stops at the first that still
    // finds the database busy.
    void gravarLinhasPendentes();
    // Before the cycle waits for the next text: tries the kept rows again, each second, until
    // they are written, a text waits or a stop is asked for.
    void AguardarLinhasPendentes();
    // The last chance of the kept rows when the run ends: what cannot be written is logged.
    void EntregarLinhasPendentes();
    // Pauses before another attempt on a busy database; false when a stop is asked for.
    bool pausarAntesDeTentar(int ms);
    void postarStatus(const QString& texto) const;
    static QString textoEsperaBanco(int segundos, int prazoSegundos);
    // The bound of the waits for a busy database: the host's setting "station/busy_wait_ms",
    // 60,000 when unset or not above 0.
    static int lerPrazoBancoOcupadoMs();
    void RegistrarErroPreparacao(const QString& erro, double idLinha);
    void ResponderControlador(const QString& resposta);
    void Aguardando();
    void Sincronizar();
    void ExecutaBotaoAtualizar();
    void LimparBuffersSeriais();
    void LimpezaFinal();

    // GetValue by supplier.
    QString GetValueAsuan();
    QString GetValueAplipack();
    QString GetValueTorfresma();
    QString GetValueSerial();
    // Looks the pre-label up by id or alphanumeric code on Q_Aux and its line on
    // Q_LinhaProducao; sets vERRO when either is missing. Returns the pre-label's id.
    QString BuscarPreEtiqueta(bool porCodigoAlfa, const QString& chave);
    bool AguardarPeso(QString& identificador);

    TF_ProducaoAutomatizada* tela_;
    TPassosCaixa passos_;
    QString vEsteira_;
    TDadosCaixa caixa_;
    std::unique_ptr<TConsultasLeitura> q_;
    QString FStringAnterior_;
    // The status text of a device connection that is lost, empty while every one is up; the
    // waiting text gives way to it. Used on the screen thread only.
    std::shared_ptr<QString> dispositivoPerdido_ = std::make_shared<QString>();
    // Set once the station lets go of its devices (stop or clean-up): a connection closed then
    // is not reconnected.
    std::atomic<bool> desligando_{false};
    // The text the controller or reader sent for the box in hand, as received: a failure row
    // stores it when the box has no reading in the common format.
    QString textoRecebido_;
    // The connection the box's text came from; the controller's answer goes back on it.
    QPointer<QObject> origemAtual_;
    std::atomic<double> idioma_{0};
    // Set when preparing the controller link failed; the run then only ends.
    QString falhaPreparacao_;
    // The id of the last failure row written (the number of its error label).
    double ultimaLinhaFalha_ = 0;
    // Failure rows a busy database kept out, oldest first; used on the reading thread.
    std::vector<LinhaFalha> linhasPendentes_;
    // Since the box in hand was read: its waits for a busy database share one bound.
    QElapsedTimer inicioCaixa_;
    int prazoBancoOcupadoMs_ = 60000;
    // The last controller read failure recorded; the same failure again writes no new row
    // until a read succeeds, so a controller that has gone does not flood the table.
    QString ultimaFalhaLeituraOpc_;
    // When the controller last raised a box (or the run began): the identifier tag is looked at
    // quickly while boxes come and more slowly once the line has been quiet for a while.
    std::chrono::steady_clock::time_point ultimaCaixaOpc_ = std::chrono::steady_clock::now();

    // The screen's values the thread needs, read once on the screen thread.
    double idLinhaSelecionada_ = 0;
    // The line a failure row is filed under when its box names no line of its own: the chosen
    // line, or on "TODAS" the line whose controller the station reads.
    double idLinhaSemPreEtiqueta_ = 0;
    double codigoEmpresa_ = 0;
    QString descricaoLinha_;
    QString nomeEstacao_;
    double idProcesso_ = 0;
    double almoxarifadoProcesso_ = 0;
    QString portaImpressora_;
    int vLimite_ = 0;
    bool vHabilitado_UE = false;
    bool parametrizado = false;

    // Components made by the thread, owned by the screen and used on the screen thread only.
    QPointer<platform::serial::SerialPort> ComPortLeitor;
    QPointer<platform::serial::PacketFramer> DataPacketLeitor;
    QPointer<QObject> ComPortBalanca;
    QPointer<platform::serial::PacketFramer> DataPacketBalanca;
    QPointer<QTcpSocket> ssClientBalanca;
    QPointer<QTcpSocket> ssClientAutomatizacao;
    QPointer<QTcpServer> ssServerAutomatizacao;
    peripherals::ListaBalancas FListaDeBalanca_;
    bool listaCriada_ = false;
    QList<QPointer<QObject>> componentes_;

    peripherals::TParametrizacaoPeriferico parametroPeriferico_;
    peripherals::TBalanca objBalanca_;
    peripherals::Pesagem pesagem_{objBalanca_, parametroPeriferico_};

    // The controller link of an "Asuan" line, shared with the calls queued to the screen.
    std::shared_ptr<ClienteOpc> opc_;
    // Set by the screen's thread once it has told the controller that the station is ready: a
    // controller holding the next box puts it on the tags then, so the cycle looks at once
    // instead of at its next pace.
    std::shared_ptr<std::atomic<bool>> prontoEscrito_ = std::make_shared<std::atomic<bool>>(false);
    // Set while the reset of the identifier tag after a reading waits for the screen's thread:
    // until then the tags still show the box just read, and a reading taken meanwhile could mix
    // it with the next box the controller puts there once the reset arrives.
    std::shared_ptr<std::atomic<bool>> identificadorPendente_ =
        std::make_shared<std::atomic<bool>>(false);
};

// The steps the module gives every reading thread: the station's validation, box numbering,
// label job and error label.
TPassosCaixa PassosCaixaPadrao();

// Makes the screen's start create reading threads with these steps (the module does this with
// PassosCaixaPadrao when it starts).
void usarThreadLeituraReal(TPassosCaixa passos);
