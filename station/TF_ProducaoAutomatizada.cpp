// The station screen's operations: showing, choosing the line and the date, starting and
// stopping the reading cycle, refreshing the grid, the error reference report and closing.

#include "station/TF_ProducaoAutomatizada.h"

#include "database/RotinasBanco.h"
#include "dialogs/TF_Erro.h"
#include "dialogs/TF_Preview.h"
#include "dialogs/report/Report.h"
#include "platform/system/Boundary.h"
#include "platform/system/Settings.h"
#include "station/EditorData.h"
#include "station/Globais.h"
#include "station/ModeloProducao.h"
#include "station/RelatorioErros.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <stdexcept>

using platform::db::toDayCount;

namespace {

const QColor kCorParar(204, 0, 0);
const QColor kCorIniciar(0, 128, 0);
const QColor kCorInativo(160, 160, 164);

// Three cycles of 25 minutes an hour: the "Asuan" controller link is renewed that often.
constexpr int kIntervaloReinicio = 1500000;

const QString kAsuan = QStringLiteral("Asuan");

// How far back, in days, the grid looks for rows that became visible after its last reading:
// the setting "grid/late_row_seconds" (default two minutes, far above the time a booking holds
// its transaction open, lock waits included). Read once.
double margemLinhasTardias() {
    static const double margem = [] {
        bool ok = false;
        const int segundos =
            platform::system::settingValue(QStringLiteral("grid/late_row_seconds"), QString())
                .toInt(&ok);
        return (ok && segundos > 0 ? segundos : 120) / 86400.0;
    }();
    return margem;
}

}  // namespace

TF_ProducaoAutomatizada::~TF_ProducaoAutomatizada() {
    // A thread of this screen still running would use the screen's fields after it is gone.
    // Closing waits for the threads while serving the event loop; a screen freed without being
    // closed stops them here and blocks until they have ended.
    for (ThreadLeituraBase* thread : findChildren<ThreadLeituraBase*>(Qt::FindDirectChildrenOnly)) {
        if (thread->isRunning()) {
            thread->solicitarParada();
            campos.despertar();
            thread->wait();
        }
    }
    // The connections go after the screen's members; what they still send finds no screen.
    for (const auto& [origem, corte] : cortes_) {
        disconnect(origem, nullptr, this, nullptr);
    }
}

bool TF_ProducaoAutomatizada::linhaSelecionada() const {
    return DBLookupComboBox1->currentIndex() >= 0 && Q_Empresa.isOpen() && !Q_Empresa.isEmpty();
}

double TF_ProducaoAutomatizada::idLinhaSelecionada() const {
    if (!linhaSelecionada()) {
        return -1;
    }
    return Q_Empresa.field(QStringLiteral("ID_LINHA_PRODUCAO")).asFloat();
}

bool TF_ProducaoAutomatizada::selecionarLinha(double idLinha) {
    for (int i = 0; i < DBLookupComboBox1->count(); ++i) {
        if (DBLookupComboBox1->itemData(i).toDouble() == idLinha) {
            DBLookupComboBox1->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

void TF_ProducaoAutomatizada::carregarLinhas() {
    const QSignalBlocker bloqueio(DBLookupComboBox1);
    DBLookupComboBox1->clear();
    for (Q_Empresa.first(); !Q_Empresa.eof(); Q_Empresa.next()) {
        DBLookupComboBox1->addItem(Q_Empresa.field(QStringLiteral("DESCRICAO")).asString(),
                                   Q_Empresa.field(QStringLiteral("ID_LINHA_PRODUCAO")).asFloat());
    }
    Q_Empresa.first();
    // No line is chosen until the operator chooses one.
    DBLookupComboBox1->setCurrentIndex(-1);
}

void TF_ProducaoAutomatizada::FormShow() {
    definirBordas(Bordas::MenuEMaximizar);
    setWindowState(windowState() | Qt::WindowMaximized);

    Q_Empresa.close();
    Q_Empresa.open();
    carregarLinhas();
    Q_EmpresaAfterScroll();
    Q_ValidaTodasLinhasAplipack.close();
    Q_ValidaTodasLinhasAplipack.open();
    Q_ValidaTodasLinhasTorfresma.close();
    Q_ValidaTodasLinhasTorfresma.open();

    // The caption follows the first line of the list and stays when another line is chosen.
    captionAsuan_ =
        Q_Empresa.field(QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT")).asString() == kAsuan;
    setWindowTitle(captionAsuan_ ? tr("Produção Automática - Asuan")
                                 : tr("Produção Automática - Conexão Balança/Leitor Serial"));

    AtualizaBotaoInicio();

    cxDateEdit1->definirData(DataHoraServidor().date());
    edtestacao->setText(NomeEstacao());

    const double empresa = Q_Empresa.field(QStringLiteral("CODIGO_EMPRESA")).asFloat();
    Q_Parametros.close();
    Q_Parametros.setFloat(QStringLiteral("codigo_empresa"), empresa);
    Q_Parametros.open();
    codigoSIF = static_cast<int>(Q_Parametros.field(QStringLiteral("SIF")).asInteger());

    Q_ParametrosProducao.close();
    Q_ParametrosProducao.setInteger(QStringLiteral("CODIGO_EMPRESA"), static_cast<qint64>(empresa));
    Q_ParametrosProducao.setString(QStringLiteral("NOME_ESTACAO"), NomeEstacao());
    Q_ParametrosProducao.open();

    mostrarStatus(QStringLiteral("Aguardando iniciar o processo..."));
    TimerThread->stop();
    TimerThread->setInterval(kIntervaloReinicio);
    codControleConexao = 10;
    // Keys reach the screen first also from controls made after construction.
    filtrarTeclas(this);
}

void TF_ProducaoAutomatizada::AtualizaBotaoInicio() {
    const bool completo = !edtestacao->text().isEmpty() &&
                          !DBLookupComboBox1->currentText().isEmpty() &&
                          !cxDateEdit1->texto().isEmpty();
    if (!completo) {
        colorirPainel(kCorInativo);
        pnInicio->setEnabled(false);
        return;
    }
    if (emExecucao_) {
        definirCaptionInicio(true);
        colorirPainel(kCorParar);
    } else {
        colorirPainel(kCorIniciar);
        pnInicio->setEnabled(true);
    }
}

bool TF_ProducaoAutomatizada::FormKeyDown(int key) {
    if (key != Qt::Key_F10 || !pnInicio->isEnabled() || fechando_) {
        return false;
    }
    btnInicioClick();
    return true;
}

void TF_ProducaoAutomatizada::btnInicioClick() {
    // A closing screen waits for its threads while serving events; it starts nothing more.
    if (fechando_) {
        return;
    }
    // Creation serves the event loop (it waits for sockets); a second start meanwhile would
    // make a second reading thread that nothing could stop any more.
    if (criandoThread_) {
        return;
    }
    if (emExecucao_) {
        AlteraEstadoProcesso(0);
        return;
    }
    struct Criando {
        bool& flag;
        explicit Criando(bool& f) : flag(f) { flag = true; }
        ~Criando() { flag = false; }
    };
    auto criada = [this] {
        const Criando criando(criandoThread_);
        return criarThreadLeitura(*this);
    }();
    if (!criada.ok()) {
        // An empty text is a start abandoned after the operator was told why.
        if (criada.error().isEmpty()) {
            return;
        }
        throw std::runtime_error(criada.error().toStdString());
    }
    std::unique_ptr<ThreadLeituraBase> thread = std::move(criada).value();
    QPointer<ThreadLeituraBase> nova(thread.get());
    if (thread) {
        thread->setParent(this);
        connect(thread.get(), &QThread::finished, this, [this, nova] {
            platform::system::atBoundary([&] { ExecutarDepoisThread(nova.data()); });
        });
        ThreadLeitura = thread.release();
    } else {
        ThreadLeitura = nullptr;
    }
    try {
        AlteraEstadoProcesso(1);
    } catch (...) {
        // A start that failed half way leaves the screen stopped and no thread behind: one
        // never started is freed here, one already running is asked to stop and frees itself.
        if (nova) {
            ThreadLeituraBase* falhou = nova.data();
            if (ThreadLeitura.data() == falhou) {
                ThreadLeitura = nullptr;
            }
            if (!falhou->iniciada()) {
                delete falhou;
            } else if (!falhou->paradaSolicitada()) {
                falhou->DesconectarThread();
                falhou->solicitarParada();
                campos.despertar();
            }
        }
        AlteraEstadoProcesso(0);
        throw;
    }
}

void TF_ProducaoAutomatizada::AlteraEstadoProcesso(int ativo) {
    ThreadLeituraBase* thread = ThreadLeitura.data();
    if (thread != nullptr && thread->parent() != this) {
        thread = nullptr;  // the newest thread of the module belongs to another screen
    }
    if (ativo == 1) {
        definirBordas(Bordas::SoMaximizar);
        vErroThread = false;
        mostrarStatus(QStringLiteral("Aguardando a pesagem..."));
        definirCaptionInicio(true);
        colorirPainel(kCorParar);
        if (thread != nullptr && thread->vEsteira() == kAsuan) {
            TimerThread->start();
        }
        if (thread != nullptr) {
            thread->LimpaVariaveisLeitura();
            thread->setIdioma(0);
            if (!thread->iniciada()) {
                thread->iniciar();
            }
        }
        DBLookupComboBox1->setEnabled(false);
        cxDateEdit1->setEnabled(false);
        return;
    }
    definirBordas(Bordas::MenuEMaximizar);
    mostrarStatus(QStringLiteral("Parado"));
    definirCaptionInicio(false);
    colorirPainel(kCorIniciar);
    // The restart timer runs only with an "Asuan" thread; stopping it whatever the supplier
    // also covers a thread that has already gone.
    TimerThread->stop();
    if (thread != nullptr) {
        if (thread->vEsteira() == kAsuan) {
            thread->EscreveTagEscrita(QStringLiteral("0"));
        }
        if (!thread->paradaSolicitada()) {
            thread->DesconectarThread();
            thread->solicitarParada();
            campos.despertar();
        }
    }
    DBLookupComboBox1->setEnabled(true);
    cxDateEdit1->setEnabled(true);
}

void TF_ProducaoAutomatizada::aoEscolherLinha(int indice) {
    if (indice >= 0 && Q_Empresa.isOpen() && indice < Q_Empresa.recordCount()) {
        Q_Empresa.moveTo(indice + 1);
        Q_EmpresaAfterScroll();
    }
    DBLookupComboBox1PropertiesEditValueChanged();
}

void TF_ProducaoAutomatizada::Q_EmpresaAfterScroll() {
    AtualizaBotaoInicio();
    Q_Processo.close();
    Q_Processo.setFloat(QStringLiteral("ID_LINHA_PRODUCAO"),
                        Q_Empresa.field(QStringLiteral("ID_LINHA_PRODUCAO")).asFloat());
    Q_Processo.open();
}

void TF_ProducaoAutomatizada::cxDateEdit1PropertiesEditValueChanged() {
    AtualizaBotaoInicio();
    // The grid follows the chosen day, as it follows the chosen line.
    if (mostrada_) {
        btnatualizarClick();
    }
}

void TF_ProducaoAutomatizada::DBLookupComboBox1CloseUp() {
    AtualizaBotaoInicio();
}

void TF_ProducaoAutomatizada::DBLookupComboBox1Exit() {
    AtualizaBotaoInicio();
}

void TF_ProducaoAutomatizada::DBLookupComboBox1PropertiesEditValueChanged() {
    AtualizaBotaoInicio();
    if (mostrada_) {
        btnatualizarClick();
    }
}

void TF_ProducaoAutomatizada::btnatualizarClick() {
    MainTable.close();
    const QDate data = cxDateEdit1->data();
    if (data.isValid()) {
        MainTable.setDate(QStringLiteral("data_criacao"), toDayCount(data.startOfDay()));
    } else {
        MainTable.setNull(QStringLiteral("data_criacao"));
    }
    // Without a chosen line or day the statement finds nothing, and the grid is empty.
    if (linhaSelecionada()) {
        MainTable.setFloat(QStringLiteral("id_linha_producao"), idLinhaSelecionada());
    } else {
        MainTable.setNull(QStringLiteral("id_linha_producao"));
    }
    // The server time is read before the rows, so that a row committed meanwhile is in the
    // next reading's window.
    const double agora = toDayCount(DataHoraServidor()).days;
    MainTable.open();
    modeloGrade->carregar(MainTable);
    // The model keeps its own compact copy; the statement's buffer of the whole day goes.
    MainTable.close();
    gradeLida_ = data.isValid() && linhaSelecionada();
    diaGrade_ = gradeLida_ ? toDayCount(data.startOfDay()).days : 0;
    linhaGrade_ = gradeLida_ ? idLinhaSelecionada() : 0;
    ultimaLeituraGrade_ = agora;
    ultimaConferenciaGrade_ = agora;
    conferenciaAdiada_->stop();
}

void TF_ProducaoAutomatizada::atualizarGrade() {
    const double agora = toDayCount(DataHoraServidor()).days;
    if (!gradeLida_ || std::floor(agora) != std::floor(ultimaLeituraGrade_)) {
        btnatualizarClick();
        return;
    }
    // A busy line books hundreds of boxes within the window, and the grid shows them all
    // already: reading them again after every box would cost as much as they are many, and
    // their copies would be freed among the rows that stay, scattering the heap. So the grid
    // reads the rows above its newest id after every box, created at most the longest a
    // booking may take before the last reading (the range keeps the server on the recent rows).
    manterRolagem([&] {
        abrirGrade(Q_GradeApos, std::max(diaGrade_, ultimaLeituraGrade_ - margemLinhasTardias()));
        Q_GradeApos.setFloat(QStringLiteral("ultimo_id"),
                             static_cast<double>(modeloGrade->maiorId()));
        Q_GradeApos.open();
        linhasLidasNaAtualizacao_ = Q_GradeApos.recordCount();
        const int adicionadas = modeloGrade->mesclar(Q_GradeApos);
        Q_GradeApos.close();
        return adicionadas;
    });
    ultimaLeituraGrade_ = agora;
    // Looking for late rows costs as much as the window holds rows, which on a line that
    // books many boxes a second is thousands: it is done at most once a second, and a box
    // that comes sooner leaves it to a timer, so a late row still shows within a second or
    // two even when no further box comes.
    if (agora - ultimaConferenciaGrade_ >= kIntervaloConferenciaMs / 86400000.0) {
        conferirLinhasTardias(agora);
    } else if (!conferenciaAdiada_->isActive()) {
        conferenciaAdiada_->start();
    }
}

void TF_ProducaoAutomatizada::conferirLinhasTardias(double agora) {
    conferenciaAdiada_->stop();
    // A row becomes visible when its booking commits, which may be after rows with later ids
    // and creation times (another station, a booking that waited for the write lock). A row
    // missed so far committed after the previous look began, so it was created at most the
    // longest a booking may take before that.
    const double desde = std::max(diaGrade_, ultimaConferenciaGrade_ - margemLinhasTardias());
    // The server counts the window's rows up to the grid's newest id, and the window is read
    // again only when it has more than the grid shows. The count stops at the grid's newest
    // id: otherwise the next box's row, when it commits between the two statements (often, on
    // a line that books back to back), would look like a late one.
    const std::int64_t ultimoId = modeloGrade->maiorId();
    abrirGrade(Q_GradeContagem, desde);
    Q_GradeContagem.setFloat(QStringLiteral("ultimo_id"), static_cast<double>(ultimoId));
    Q_GradeContagem.open();
    const auto naJanela = Q_GradeContagem.field(QStringLiteral("quantidade")).asInteger();
    Q_GradeContagem.close();
    if (naJanela != modeloGrade->contarDesde(desde)) {
        manterRolagem([&] {
            abrirGrade(Q_GradeNovas, desde);
            Q_GradeNovas.open();
            linhasLidasNaAtualizacao_ += Q_GradeNovas.recordCount();
            const int adicionadas = modeloGrade->mesclar(Q_GradeNovas);
            Q_GradeNovas.close();
            return adicionadas;
        });
    }
    ultimaConferenciaGrade_ = agora;
}

void TF_ProducaoAutomatizada::conferirLinhasTardiasAdiada() {
    if (!gradeLida_ || fechando_) {
        return;
    }
    const double agora = toDayCount(DataHoraServidor()).days;
    if (std::floor(agora) != std::floor(ultimaLeituraGrade_)) {
        btnatualizarClick();
        return;
    }
    conferirLinhasTardias(agora);
}

void TF_ProducaoAutomatizada::abrirGrade(platform::db::Query& consulta, double desde) {
    consulta.close();
    consulta.setDate(QStringLiteral("data_criacao"), platform::db::DayCount{diaGrade_});
    consulta.setDate(QStringLiteral("desde"), platform::db::DayCount{desde});
    consulta.setFloat(QStringLiteral("id_linha_producao"), linhaGrade_);
}

void TF_ProducaoAutomatizada::manterRolagem(const std::function<int()>& mesclar) {
    // The operator who scrolled down to older rows keeps them in view as rows come in above.
    QTableView* grade = cxGrid1DBTableView1;
    const bool noTopo = grade->verticalScrollBar()->value() == 0;
    const std::int64_t primeiraVisivel = modeloGrade->idLinha(grade->rowAt(0));
    const int adicionadas = mesclar();
    if (adicionadas > 0 && !noTopo && primeiraVisivel >= 0) {
        const int linha = modeloGrade->linhaDoId(primeiraVisivel);
        if (linha >= 0) {
            grade->scrollTo(modeloGrade->index(linha, 0), QAbstractItemView::PositionAtTop);
        }
    }
}

void TF_ProducaoAutomatizada::edtprogressoChange() {
    const QString texto = edtprogresso->text();
    const bool parado = texto == QLatin1String("Parado") || texto == tr("Parado");
    QPalette paleta = edtprogresso->palette();
    paleta.setColor(QPalette::Text, parado ? QColor(Qt::red) : QColor(Qt::black));
    edtprogresso->setPalette(paleta);
}

void TF_ProducaoAutomatizada::TimerThreadTimer() {
    if (fechando_) {
        return;
    }
    btnInicioClick();
    btnInicioClick();
}

void TF_ProducaoAutomatizada::ExecutarDepoisThread(ThreadLeituraBase* thread) {
    // The end of a thread that a newer one has replaced (the restart of the cycle) must not
    // mark the running station as stopped.
    ThreadLeituraBase* atual = ThreadLeitura.data();
    if (atual != nullptr && thread != nullptr && atual != thread) {
        return;
    }
    mostrarStatus(QStringLiteral("Parado"));
    if (vErroThread) {
        AlteraEstadoProcesso(0);
    }
}

void TF_ProducaoAutomatizada::ppRListErrorBeforePrint(
    dialogs::report::ReportDefinition& relatorio) {
    try {
        const std::optional<QImage> logotipo = LogotipoEmpresa();
        relatorio.logo = logotipo ? *logotipo : QImage();
    } catch (...) {
        relatorio.logo = QImage();  // the report goes on without the logo
    }
}

void TF_ProducaoAutomatizada::btnTabelaErrosClick() {
    Q_ListError.close();
    Q_ListError.open();
    exibirRelatorioErros();
}

void TF_ProducaoAutomatizada::exibirRelatorioErros() {
    dialogs::report::ReportDefinition definicao = definicaoRelatorioErros(Q_ListError, QImage());
    ppRListErrorBeforePrint(definicao);
    auto relatorio = std::make_shared<const dialogs::report::Report>(std::move(definicao));
    // The preview belongs to the screen for one showing and goes away after it, also when
    // showing failed.
    auto preview = std::make_unique<TF_Preview>(this);
    preview->Execute(relatorio);
}

void TF_ProducaoAutomatizada::FormClose() {
    ThreadLeituraBase* thread = ThreadLeitura.data();
    if (thread != nullptr && thread->parent() == this) {
        if (!thread->paradaSolicitada()) {
            thread->solicitarParada();
            campos.despertar();
        }
        ThreadLeitura = nullptr;
    }
    // The thread finishes its box and its clean-up with the screen's fields and statements; the
    // screen goes only after every thread of it has ended.
    aguardarThreads();
}

void TF_ProducaoAutomatizada::closeEvent(QCloseEvent* event) {
    if (fechando_) {
        event->ignore();  // a close is already waiting for the reading thread
        return;
    }
    // From here on the screen takes no start, key or timer: a thread started while the close
    // waits would outlive the screen. The screen is freed once the close is accepted.
    fechando_ = true;
    platform::system::atBoundary([&] { FormClose(); });
    // An error dialog still up belongs to this station: it goes with it, so that the nested
    // loop it runs ends and the host can end too.
    for (QWidget* janela : QApplication::topLevelWidgets()) {
        if (auto* erro = qobject_cast<TF_Erro*>(janela); erro != nullptr && erro->isVisible()) {
            erro->reject();
        }
    }
    event->accept();
}

void TF_ProducaoAutomatizada::aguardarThreads() {
    QList<QPointer<ThreadLeituraBase>> threads;
    for (ThreadLeituraBase* thread : findChildren<ThreadLeituraBase*>(Qt::FindDirectChildrenOnly)) {
        threads.append(thread);
    }
    const auto todasTerminaram = [&threads] {
        for (const QPointer<ThreadLeituraBase>& thread : threads) {
            if (thread && thread->iniciada() && !thread->isFinished()) {
                return false;
            }
        }
        return true;
    };
    QEventLoop espera;
    for (const QPointer<ThreadLeituraBase>& thread : threads) {
        if (thread) {
            connect(thread.data(), &QThread::finished, &espera, [&] {
                if (todasTerminaram()) {
                    espera.quit();
                }
            });
        }
    }
    if (!todasTerminaram()) {
        espera.exec();
    }
}
