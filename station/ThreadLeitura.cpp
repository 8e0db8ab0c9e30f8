// The reading thread: its creation on the screen thread, the cycle with its error trap and
// clean-up, the failure rows, and the calls it hands to the screen thread.

#include "station/ThreadLeitura.h"

#include "peripherals/PortasSeriais.h"
#include "platform/serial/PacketFramer.h"
#include "platform/serial/SerialPort.h"
#include "platform/system/Boundary.h"
#include "station/MensagensErro.h"
#include "station/TF_ProducaoAutomatizada.h"
#include "station/ThreadLeituraTextos.h"
#include "station/ValidacaoCaixa.h"

#include <QLineEdit>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <exception>
#include <stdexcept>

using platform::system::runOnMainThread;

namespace {

const QString kAsuan = QStringLiteral("Asuan");
const QString kAplipack = QStringLiteral("Aplipack");
const QString kTorfresma = QStringLiteral("Torfresma");

// Shows a text of the running cycle on the screen. One that arrives after the operator stopped
// the station is dropped: it would cover "Parado" until the thread has ended.
void mostrarStatusDoCiclo(TF_ProducaoAutomatizada& tela, const QString& texto) {
    if (tela.emExecucao()) {
        tela.mostrarStatus(texto);
    }
}

// Hands a status text of the running cycle to the screen thread.
void postarStatusDoCiclo(TF_ProducaoAutomatizada* tela, const QString& texto) {
    QPointer<TF_ProducaoAutomatizada> alvo = tela;
    QMetaObject::invokeMethod(
        tela,
        [alvo, texto] {
            platform::system::atBoundary([&] {
                if (alvo) {
                    mostrarStatusDoCiclo(*alvo, texto);
                }
            });
        },
        Qt::QueuedConnection);
}

QString campoTexto(const platform::db::Query& q, const char* nome) {
    return q.hasField(QString::fromLatin1(nome)) ? q.field(QString::fromLatin1(nome)).asString()
                                                 : QString();
}

double campoNumero(const platform::db::Query& q, const char* nome) {
    if (!q.hasField(QString::fromLatin1(nome)) || q.isEmpty()) {
        return 0;
    }
    const platform::db::Value v = q.field(QString::fromLatin1(nome));
    return v.isNull() ? 0 : v.asFloat();
}

}  // namespace

TThreadLeitura::TThreadLeitura(TF_ProducaoAutomatizada& tela, TPassosCaixa passos)
    : tela_(&tela), passos_(std::move(passos)) {
    setObjectName(QStringLiteral("ThreadLeitura"));
}

TThreadLeitura::~TThreadLeitura() {
    // The run must be over before the components it reads through the screen go away.
    if (isRunning()) {
        solicitarParada();
        wait();
    }
    if (opc_) {
        opc_->Desconectar();
    }
    // The thread's components belong to the screen; each run makes its own, so they go with
    // the thread instead of piling up on the screen from start to start.
    for (const QPointer<QObject>& componente : componentes_) {
        if (componente) {
            peripherals::FecharPeriferico(componente.data());
            delete componente.data();
        }
    }
}

platform::Result<std::unique_ptr<ThreadLeituraBase>> TThreadLeitura::Criar(
    TF_ProducaoAutomatizada& tela, TPassosCaixa passos) {
    using R = platform::Result<std::unique_ptr<ThreadLeituraBase>>;
    std::unique_ptr<TThreadLeitura> t(new TThreadLeitura(tela, std::move(passos)));
    try {
        t->capturarTela();
        t->CriaQuerys();
        if (t->vEsteira_ != kAsuan) {
            if (!t->VerificarPerifericos()) {
                return R::failure(QString());
            }
        } else {
            t->PrepararOpc();
        }
    } catch (const std::exception& erro) {
        const QString texto = QString::fromUtf8(erro.what());
        return R::failure(texto.isEmpty() ? QStringLiteral("Erro desconhecido.") : texto);
    }
    return std::unique_ptr<ThreadLeituraBase>(t.release());
}

void TThreadLeitura::postarStatus(const QString& texto) const {
    postarStatusDoCiclo(tela_, texto);
}

QString TThreadLeitura::textoEsperaBanco(int segundos, int prazoSegundos) {
    return QStringLiteral(
               "Banco de dados ocupado - aguardando para registrar a caixa (%1 s de %2 s)...")
        .arg(segundos)
        .arg(prazoSegundos);
}

void TThreadLeitura::capturarTela() {
    TF_ProducaoAutomatizada& tela = *tela_;
    const platform::db::Query& linha = tela.Q_Empresa;
    idLinhaSelecionada_ = tela.idLinhaSelecionada();
    idLinhaSemPreEtiqueta_ = idLinhaSelecionada_;
    codigoEmpresa_ = campoNumero(linha, "CODIGO_EMPRESA");
    descricaoLinha_ = campoTexto(linha, "DESCRICAO");
    vEsteira_ = campoTexto(linha, "FORNECEDOR_ESTEIRA_AUTOMAT");
    caixa_.vImprimiEtiquetaErro = static_cast<int>(campoNumero(linha, "IMPRIME_ETIQUETA_ERRO"));
    nomeEstacao_ = tela.edtestacao->text();
    if (tela.Q_Processo.isOpen() && !tela.Q_Processo.isEmpty()) {
        idProcesso_ = campoNumero(tela.Q_Processo, "ID_PROCESSO");
        almoxarifadoProcesso_ = campoNumero(tela.Q_Processo, "CODIGO_ALMOXARIFADO");
    }
    if (tela.Q_ParametrosProducao.isOpen() && !tela.Q_ParametrosProducao.isEmpty()) {
        portaImpressora_ = campoTexto(tela.Q_ParametrosProducao, "PORTA_IMPRESSORA_1").trimmed();
    }
    if (tela.Q_Parametros.isOpen() && !tela.Q_Parametros.isEmpty()) {
        vHabilitado_UE = campoNumero(tela.Q_Parametros, "HABILITADO_UE") == 1;
    }
    prazoBancoOcupadoMs_ = lerPrazoBancoOcupadoMs();
}

void TThreadLeitura::CriaQuerys() {
    auto criadas = ::CriaQuerys(QStringLiteral("Data_Base"));
    if (!criadas.ok()) {
        throw std::runtime_error(criadas.error().toStdString());
    }
    q_ = std::move(criadas).value();
}

void TThreadLeitura::LiberaQuerys() {
    q_.reset();
}

void TThreadLeitura::LimpaVariaveisLeitura() {
    tela_->campos.limpar(CamposTroca::RetornoComPortLeitor);
    tela_->campos.esvaziar(CamposTroca::FilaLeitor);
    LimpaVariaveisCaixa();
}

void TThreadLeitura::LimpaVariaveisCaixa() {
    tela_->campos.limpar(CamposTroca::RetornoComPortBalanca);
    caixa_.limpar();
    textoRecebido_.clear();
    origemAtual_.clear();
}

void TThreadLeitura::setIdioma(double idioma) {
    idioma_ = idioma;
}

void TThreadLeitura::EscreveTagEscrita(const QString& valor) {
    if (vEsteira_ == kAsuan && opc_) {
        opc_->EscreveTagOPC(ClienteOpc::kSlotEscrita, valor);
    }
}

void TThreadLeitura::DesconectarThread() {
    desligando_ = true;
    if (vEsteira_ == kAsuan) {
        if (opc_) {
            opc_->Desconectar();
        }
    } else if (vEsteira_ == kAplipack) {
        peripherals::FecharPeriferico(ssClientAutomatizacao.data());
    } else if (vEsteira_ == kTorfresma) {
        peripherals::FecharPeriferico(ssServerAutomatizacao.data());
    } else {
        pesagem_.pesagemAtiva = false;
        peripherals::FecharPeriferico(ComPortLeitor.data());
        peripherals::FecharPeriferico(ComPortBalanca.data());
        peripherals::FecharPeriferico(ssClientBalanca.data());
    }
}

QObject* TThreadLeitura::conexaoBalanca() const {
    if (parametroPeriferico_.balancaComunicacao == QLatin1String("I")) {
        return ssClientBalanca.data();
    }
    return ComPortBalanca.data();
}

void TThreadLeitura::aoSolicitarParada() {
    tela_->campos.despertar();
}

void TThreadLeitura::run() {
    if (!falhaPreparacao_.isEmpty()) {
        // The set-up already recorded its failure; the station goes back to stopped.
        tela_->vErroThread = true;
        LimpezaFinal();
        return;
    }
    try {
        ciclo();
    } catch (...) {
        const std::exception_ptr erro = std::current_exception();
        QString texto;
        try {
            std::rethrow_exception(erro);
        } catch (const std::exception& e) {
            texto = QString::fromUtf8(e.what());
        } catch (...) {
        }
        try {
            RegistrarFalhaInesperada(texto.isEmpty() ? QStringLiteral("Erro desconhecido.")
                                                     : texto);
        } catch (...) {
            platform::system::handleUnhandledError(std::current_exception());
        }
        // The operator learns why the station stopped; the dialog opens on the screen thread.
        runOnMainThread([erro] { std::rethrow_exception(erro); }, false);
    }
    LimpezaFinal();
}

void TThreadLeitura::ciclo() {
    Aguardando();
    FStringAnterior_.clear();
    while (!paradaSolicitada()) {
        // The reader's packet is not emptied here: GetValue takes it, so a packet that arrives
        // while the previous box is still being written is read instead of lost.
        LimpaVariaveisCaixa();
        AguardarLinhasPendentes();
        caixa_.FRetorno = GetValue();
        // A busy database is waited for within one bound per box, booking and row together.
        inicioCaixa_.start();
        if (!caixa_.FRetorno.isEmpty()) {
            Sincronizar();
            if (vEsteira_ == kAsuan || vEsteira_ == kTorfresma) {
                FStringAnterior_ = caixa_.FRetorno;
            }
            // A reading whose fields cannot be a box is that box's rejection, never a booking
            // and never a stop of the station.
            if (caixa_.vERRO.isEmpty()) {
                if (const auto falha = TextosLeitura::verificarLeitura(caixa_.FRetorno)) {
                    caixa_.vERRO =
                        mensagemLeituraInvalida(falha->codigo, falha->motivo, caixa_.FRetorno);
                }
            }
            // A box whose reading already failed is not validated; it is recorded below.
            if (caixa_.vERRO.isEmpty()) {
                if (!passos_.validarERegistrar) {
                    throw std::runtime_error("A validação das caixas não está disponível.");
                }
                caixa_.idioma = idioma_;
                TContextoValidacao ctx;
                ctx.vEsteira = vEsteira_;
                ctx.codigoEmpresa = codigoEmpresa_;
                ctx.idProcesso = idProcesso_;
                ctx.codigoAlmoxarifadoProcesso = almoxarifadoProcesso_;
                ctx.nomeTerminal = nomeEstacao_;
                ctx.codigoSIF = &tela_->codigoSIF;
                ctx.gerarNumeroCaixa = passos_.gerarNumeroCaixa;
                ctx.geraEtiquetaCaixa = [this](TDadosCaixa& caixa, TConsultasLeitura& q,
                                               const QString& numero) {
                    if (!passos_.geraEtiquetaCaixa) {
                        return;
                    }
                    const QString erro =
                        passos_.geraEtiquetaCaixa(caixa, q, numero, portaImpressora_);
                    if (!erro.isNull()) {
                        caixa.vERRO = MensagensErro::Texto(9992);
                        registrarLinhaFalha(caixa.vLinhaProducao, true);
                    }
                };
                ctx.aoRegistrarCaixa = [this](TDadosCaixa&) {
                    // The booking went through: the database is free for the rows it kept out.
                    gravarLinhasPendentes();
                    if (vEsteira_ == kTorfresma) {
                        ResponderControlador(QStringLiteral("200: Transação OK"));
                    }
                    Aguardando();
                    ExecutaBotaoAtualizar();
                };
                ctx.prazoBancoOcupadoMs = prazoBancoOcupadoMs_;
                ctx.aoAguardarBanco = [tela = tela_](int segundos, int prazo) {
                    postarStatusDoCiclo(tela, textoEsperaBanco(segundos, prazo));
                };
                ctx.aguardarNovaTentativa = [this](int ms) { return pausarAntesDeTentar(ms); };
                passos_.validarERegistrar(caixa_, *q_, ctx);
            }
        }
        if (!caixa_.vERRO.isEmpty()) {
            RegistrarFalha();
        }
    }
}

void TThreadLeitura::RegistrarFalha() {
    if (vEsteira_ == kAsuan || vEsteira_ == kTorfresma) {
        FStringAnterior_ = caixa_.FRetorno;
    }
    // A row the busy database kept out has no number yet, so no error label can name it.
    const bool gravada = registrarLinhaFalha(caixa_.vLinhaProducao, true);
    if (gravada && caixa_.vImprimiEtiquetaErro == 1 && passos_.impressaoErro) {
        double idLayout = 0;
        if (q_->Q_LinhaProducao.isOpen() && !q_->Q_LinhaProducao.isEmpty()) {
            idLayout = campoNumero(q_->Q_LinhaProducao, "ID_LAYOUT_PRE_ETQ_ERRO");
        }
        passos_.impressaoErro(platform::db::plainNumber(ultimaLinhaFalha_), caixa_.idioma_padrao,
                              portaImpressora_, idLayout);
    }
    if (vEsteira_ == kTorfresma) {
        ResponderControlador(QStringLiteral("400: ") + caixa_.vERRO);
    }
    Aguardando();
    ExecutaBotaoAtualizar();
}

void TThreadLeitura::RegistrarFalhaInesperada(const QString& texto) {
    tela_->vErroThread = true;
    // The row tells why the station stopped, painted as an error: a row without message would
    // look like a booked box.
    if (caixa_.vERRO.isEmpty()) {
        caixa_.vERRO = MensagensErro::Texto(9999) + QStringLiteral(" - ") + texto;
    }
    if (q_) {
        registrarLinhaFalha(caixa_.vLinhaProducao, false);
    }
    ExecutaBotaoAtualizar();
}

QString TThreadLeitura::mensagemLeituraInvalida(int codigo, const QString& motivo,
                                                const QString& texto) {
    return MensagensErro::Texto(codigo) + QStringLiteral(" (") + motivo + QStringLiteral("): ") +
           TextosLeitura::textoExibivel(texto, 60);
}

void TThreadLeitura::RegistrarPerda(const CamposTroca::Retirada& retirada) {
    textoRecebido_ = retirada.ultimoPerdido;
    caixa_.vERRO = mensagemLeituraInvalida(
        19,
        QStringLiteral("%1 texto(s) descartado(s), fila de leituras cheia").arg(retirada.perdidos),
        retirada.ultimoPerdido);
}

void TThreadLeitura::RegistrarErroPreparacao(const QString& erro, double idLinha) {
    falhaPreparacao_ = erro;
    caixa_.vERRO = erro;
    tela_->vErroThread = true;
    inserirLinhaFalha(static_cast<int>(idLinha), false);
}

void TThreadLeitura::ResponderControlador(const QString& resposta) {
    // The answer goes to the connection the box's text came from, never to another controller.
    // A controller that has gone since cannot hear it; its box is recorded all the same. The
    // call may run after this wait was abandoned (a stop), so it refers to nothing of this frame.
    QPointer<QObject> origem = origemAtual_;
    runOnMainThread(
        [origem, resposta] {
            auto* cliente = qobject_cast<QTcpSocket*>(origem.data());
            if (cliente != nullptr && cliente->state() == QAbstractSocket::ConnectedState) {
                cliente->write(resposta.toLatin1());
                cliente->flush();
            }
        },
        true, [this] { return paradaSolicitada(); });
}

void TThreadLeitura::Aguardando() {
    QString texto;
    if (vEsteira_ == kAplipack) {
        texto = QStringLiteral("ERP Disponível - Aguardando Retorno Server Aplipack...");
    } else if (vEsteira_ == kAsuan) {
        texto = QStringLiteral("ERP Disponível - Aguardando Retorno...");
    } else {
        texto = QStringLiteral("ERP Disponível - Aguardando...");
    }
    QPointer<TF_ProducaoAutomatizada> tela = tela_;
    std::shared_ptr<ClienteOpc> opc = vEsteira_ == kAsuan ? opc_ : nullptr;
    std::shared_ptr<std::atomic<bool>> pronto = prontoEscrito_;
    std::shared_ptr<QString> perdido = dispositivoPerdido_;
    if (!linhasPendentes_.empty()) {
        // A rejected box the database kept out stays on the screen until its row is written.
        texto += QStringLiteral(
                     " | %1 caixa(s) recusada(s) ainda não registrada(s) (banco de "
                     "dados ocupado); última: %2")
                     .arg(linhasPendentes_.size())
                     .arg(linhasPendentes_.back().mensagem);
    }
    QMetaObject::invokeMethod(
        tela_,
        [tela, texto, opc, pronto, perdido] {
            platform::system::atBoundary([&] {
                // A device that is gone stays on the status line until it is back.
                mostrarStatusDoCiclo(*tela, perdido->isEmpty() ? texto : *perdido);
                // The write runs on the client's writer thread; the reading thread looks at
                // the identifier as soon as the controller has been told.
                if (opc) {
                    opc->EscreveTagOPC(ClienteOpc::kSlotEscrita, QStringLiteral("1"),
                                       [pronto] { pronto->store(true); });
                }
            });
        },
        Qt::QueuedConnection);
}

void TThreadLeitura::Sincronizar() {
    QString texto;
    if (vEsteira_ == kAplipack) {
        texto = QStringLiteral("Executando Processo...");
    } else if (vEsteira_ == kAsuan) {
        texto = QStringLiteral("Processando Retorno...");
    } else {
        texto = QStringLiteral("Lendo Peso...");
    }
    QPointer<TF_ProducaoAutomatizada> tela = tela_;
    std::shared_ptr<ClienteOpc> opc = vEsteira_ == kAsuan ? opc_ : nullptr;
    std::shared_ptr<std::atomic<bool>> pendente = identificadorPendente_;
    if (opc) {
        pendente->store(true);
    }
    QMetaObject::invokeMethod(
        tela_,
        [tela, texto, opc, pendente] {
            platform::system::atBoundary([&] {
                mostrarStatusDoCiclo(*tela, texto);
                // The reading thread reads no tag until both writes are over (or could not be
                // handed over: the controller has been let go).
                if (opc) {
                    opc->EscreveTagOPC(ClienteOpc::kSlotEscrita, QStringLiteral("0"));
                    if (!opc->EscreveTagOPC(ClienteOpc::kSlotIdentificador, QStringLiteral("0"),
                                            [pendente] { pendente->store(false); })) {
                        pendente->store(false);
                    }
                }
            });
        },
        Qt::QueuedConnection);
}

void TThreadLeitura::ExecutaBotaoAtualizar() {
    QPointer<TF_ProducaoAutomatizada> tela = tela_;
    QMetaObject::invokeMethod(
        tela_, [tela] { platform::system::atBoundary([&] { tela->atualizarGrade(); }); },
        Qt::QueuedConnection);
}

void TThreadLeitura::LimparBuffersSeriais() {
    QPointer<platform::serial::SerialPort> leitor = ComPortLeitor;
    QPointer<QObject> balanca = ComPortBalanca;
    QMetaObject::invokeMethod(
        tela_,
        [leitor, balanca] {
            if (leitor) {
                platform::serial::discardPending(*leitor);
            }
            if (auto* porta = qobject_cast<QSerialPort*>(balanca.data())) {
                platform::serial::discardPending(*porta);
            }
        },
        Qt::QueuedConnection);
}

void TThreadLeitura::LimpezaFinal() {
    desligando_ = true;
    pesagem_.pesagemAtiva = false;
    // The components live on the screen thread and are closed there.
    QList<QPointer<QObject>> fechar = {ComPortLeitor.data(), ComPortBalanca.data(),
                                       ssClientBalanca.data(), ssClientAutomatizacao.data(),
                                       ssServerAutomatizacao.data()};
    QMetaObject::invokeMethod(
        tela_,
        [fechar] {
            for (const QPointer<QObject>& componente : fechar) {
                if (componente) {
                    peripherals::FecharPeriferico(componente.data());
                }
            }
        },
        Qt::QueuedConnection);
    EntregarLinhasPendentes();
    LiberaQuerys();
    if (!paradaSolicitada()) {
        solicitarParada();
    }
}

void usarThreadLeituraReal(TPassosCaixa passos) {
    definirFabricaThreadLeitura([passos = std::move(passos)](TF_ProducaoAutomatizada& tela) {
        return TThreadLeitura::Criar(tela, passos);
    });
}
