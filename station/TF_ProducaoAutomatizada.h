#pragma once

#include "platform/db/Query.h"
#include "station/CamposTroca.h"
#include "station/ThreadLeituraTextos.h"

#include <QAbstractSocket>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

class QComboBox;
class QFrame;
class QIODevice;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTcpServer;
class QTcpSocket;
class QTimer;
class QToolButton;

class DelegateProducao;
class EditorData;
class ModeloProducao;
class ThreadLeituraBase;

namespace dialogs::report {
struct ReportDefinition;
}
namespace platform::serial {
class PacketFramer;
class SerialPort;
}  // namespace platform::serial

// The operator screen of the automated production station: the production line and date, the
// start and stop of the reading cycle, the status line, the day's registrations in a grid
// coloured by outcome, and the error reference report. It also holds the statements the reading
// thread copies, the peripheral components whose handlers the thread takes over, and the
// exchange fields those handlers fill. Created without database arguments: its statements run on
// the connection "Data_Base". It frees itself when closed.
class TF_ProducaoAutomatizada : public QWidget {
    Q_OBJECT

public:
    explicit TF_ProducaoAutomatizada(QWidget* parent = nullptr);
    ~TF_ProducaoAutomatizada() override;

    // Controls, in screen order.
    QLabel* lblLinhaProducao = nullptr;
    QComboBox* DBLookupComboBox1 = nullptr;
    QLabel* lblDataProducao = nullptr;
    EditorData* cxDateEdit1 = nullptr;
    QLabel* lblEstacao = nullptr;
    QLineEdit* edtestacao = nullptr;
    QFrame* pnInicio = nullptr;
    QPushButton* btnInicio = nullptr;
    QLineEdit* edtprogresso = nullptr;
    QToolButton* btnatualizar = nullptr;
    QToolButton* btnTabelaErros = nullptr;
    QToolButton* btnEtiqueta = nullptr;  // the last label printed (F8)
    QTableView* cxGrid1DBTableView1 = nullptr;
    QFrame* pnLegenda = nullptr;
    QLabel* lblLegendas = nullptr;
    QFrame* pnERROR_9999 = nullptr;
    QLabel* lblERROR_9999 = nullptr;
    QFrame* pnERROR_0005 = nullptr;
    QLabel* lblERROR_0005 = nullptr;
    QTimer* TimerThread = nullptr;
    ModeloProducao* modeloGrade = nullptr;

    // Statements of the screen, on "Data_Base".
    platform::db::Query Q_Empresa;
    platform::db::Query Q_ValidaTodasLinhasAplipack;
    platform::db::Query Q_ValidaTodasLinhasTorfresma;
    platform::db::Query Q_Parametros;
    platform::db::Query Q_ParametrosProducao;
    platform::db::Query Q_Processo;
    platform::db::Query MainTable;
    // The rows of the grid's day created since a moment (MainTable's rows from :desde on).
    platform::db::Query Q_GradeNovas;
    // Those of them above the newest id the grid shows, and how many there are in all.
    platform::db::Query Q_GradeApos;
    platform::db::Query Q_GradeContagem;
    platform::db::Query Q_ParametrosPLC;
    platform::db::Query Q_ListError;

    // Peripheral components. The screen never opens them; the reading thread makes its own
    // of the same kinds and connects them to the handlers below (ligar...).
    platform::serial::SerialPort* ComPortLeitor = nullptr;
    platform::serial::PacketFramer* DataPacketLeitor = nullptr;
    platform::serial::SerialPort* ComPortBalanca = nullptr;
    platform::serial::PacketFramer* DataPacketBalanca = nullptr;
    QTcpSocket* ssClientBalanca = nullptr;
    QTcpSocket* ssClientAutomatizacao = nullptr;
    QTcpServer* ssServerAutomatizacao = nullptr;

    // Fields shared with the reading thread.
    CamposTroca campos;
    std::atomic<bool> vErroThread{false};
    std::atomic<int> codControleConexao{0};
    std::atomic<int> codigoSIF{0};

    QString vRetornoComPortLeitor() const { return campos.ler(CamposTroca::RetornoComPortLeitor); }
    QString vRetornoComPortBalanca() const {
        return campos.ler(CamposTroca::RetornoComPortBalanca);
    }
    QString vRetornossClientBalanca() const {
        return campos.ler(CamposTroca::RetornossClientBalanca);
    }
    QString vRetornossClientAutomatizacao() const {
        return campos.ler(CamposTroca::RetornossClientAutomatizacao);
    }
    QString vRetornossServerAutomatizacao() const {
        return campos.ler(CamposTroca::RetornossServerAutomatizacao);
    }
    QString vControleValor() const { return campos.ler(CamposTroca::ControleValor); }

    // Whether a line is chosen; the chosen line is the current row of Q_Empresa.
    bool linhaSelecionada() const;
    // The id of the chosen line (0 is the pseudo-line "TODAS"); -1 when none is chosen.
    double idLinhaSelecionada() const;
    // Chooses the line of that id in the selector (as the operator would); false when absent.
    bool selecionarLinha(double idLinha);
    // Whether the start button reads "Parar" (the cycle runs).
    bool emExecucao() const { return emExecucao_; }

    // Shows a status text, given in Portuguese; it follows the screens' language.
    void mostrarStatus(const QString& textoPortugues);

    // Operations and handlers. Each may raise; the event loop enters them through the error
    // boundary.
    void FormShow();
    void FormClose();
    // Returns true when the key was taken (F10 on an enabled start panel).
    bool FormKeyDown(int key);
    void btnInicioClick();
    void AlteraEstadoProcesso(int ativo);
    void AtualizaBotaoInicio();
    void Q_EmpresaAfterScroll();
    void cxDateEdit1PropertiesEditValueChanged();
    void DBLookupComboBox1CloseUp();
    void DBLookupComboBox1Exit();
    void DBLookupComboBox1PropertiesEditValueChanged();
    void btnatualizarClick();
    // Brings the grid up to date after a box: adds the rows that are new since it was last
    // read (and takes the rows read again that changed), keeping the rows, the current row and
    // the scroll position the operator had. A whole reload happens when nothing is loaded yet
    // or the server's date turned since the last reading.
    void atualizarGrade();
    // The rows the server sent for the last bringing up to date of the grid.
    int linhasLidasNaAtualizacao() const { return linhasLidasNaAtualizacao_; }
    // The longest a row that committed late waits to show in the grid.
    static constexpr int kIntervaloConferenciaMs = 1000;
    void edtprogressoChange();
    void TimerThreadTimer();
    // The end of a reading thread (its QThread::finished), on the screen thread.
    void ExecutarDepoisThread(ThreadLeituraBase* thread);
    void btnTabelaErrosClick();
    // The label view: the last label this station printed, and (double click on a row) the
    // row's box label composed again from its layout without printing.
    void btnEtiquetaClick();
    void cxGrid1DBTableView1DblClick(int linha);
    // The station printer's resolution in dots per inch (203 without parameters).
    int dpiImpressora() const;
    // Fills the report's header picture with the company's logo; a failure leaves it empty.
    void ppRListErrorBeforePrint(dialogs::report::ReportDefinition& relatorio);

    // Handlers of the peripheral components: each replaces one exchange field.
    void DataPacketLeitorPacket(const QString& pacote);
    void DataPacketBalancaPacket(const QString& pacote);
    void ssClientBalancaRead(QIODevice* socket);
    void ssClientBalancaError(QAbstractSocket::SocketError erro);
    void ssClientAutomatizacaoRead(QIODevice* socket);
    void ssClientAutomatizacaoError(QAbstractSocket::SocketError erro);
    void ssServerAutomatizacaoClientRead(QIODevice* cliente);
    void ssServerAutomatizacaoClientError(QAbstractSocket::SocketError erro);

    // Connect a component of the same kind (the screen's own or the reading thread's) to the
    // handlers above, for as long as both live.
    void ligarLeitor(platform::serial::PacketFramer* framer);
    void ligarBalanca(platform::serial::PacketFramer* framer);
    void ligarClienteBalanca(QTcpSocket* socket);
    void ligarClienteAutomatizacao(QTcpSocket* socket);
    void ligarServidorAutomatizacao(QTcpServer* servidor);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Bordas { MenuEMaximizar, SoMaximizar };

    void montarTela();
    void montarComponentes();
    void ligarEventos();
    void filtrarTeclas(QWidget* raiz);
    void traduzir();
    void definirBordas(Bordas bordas);
    void colorirPainel(const QColor& cor);
    void definirCaptionInicio(bool parar);
    void carregarLinhas();
    void aoEscolherLinha(int indice);
    void exibirRelatorioErros();
    // Waits, serving the event loop, until every reading thread of this screen has ended.
    void aguardarThreads();
    // Cuts what a controller connection delivered into whole texts; each is stored in the
    // exchange field and queued for the reading thread.
    void receberTextos(QObject* origem, const QString& pedaco, CamposTroca::Campo campo,
                       CamposTroca::Fila fila, bool aparar);
    void entregarTextos(QObject* origem, const QStringList& textos, CamposTroca::Campo campo,
                        CamposTroca::Fila fila, bool aparar);
    // Hands over the rests that no piece followed for a while (texts without line end).
    void expirarTextos();
    // Counts the grid's window on the server and reads it again when it holds rows the grid
    // lacks (bookings that committed after rows with later ids); `agora` is the server time
    // read before it.
    void conferirLinhasTardias(double agora);
    // The look put off by a box that came within the interval since the previous one.
    void conferirLinhasTardiasAdiada();
    // Binds the grid's day, line and window start to one of its statements.
    void abrirGrade(platform::db::Query& consulta, double desde);
    // Runs `mesclar` (which returns the rows it added) keeping the rows the operator scrolled
    // to in view.
    void manterRolagem(const std::function<int()>& mesclar);

    // What the grid shows: the day (its start as a day count) and line of the last whole
    // reload, and the server time of the last reading, whole or not; no reading yet when
    // `gradeLida_` is false.
    bool gradeLida_ = false;
    double diaGrade_ = 0;
    double linhaGrade_ = 0;
    double ultimaLeituraGrade_ = 0;
    // The server time before the last look for rows that committed late, and the timer of a
    // look put off.
    double ultimaConferenciaGrade_ = 0;
    QTimer* conferenciaAdiada_ = nullptr;
    int linhasLidasNaAtualizacao_ = 0;

    bool emExecucao_ = false;
    bool mostrada_ = false;
    bool fechando_ = false;
    bool captionAsuan_ = false;
    QString statusFonte_;
    DelegateProducao* delegate_ = nullptr;
    struct CorteConexao {
        TextosLeitura::CortadorTextos cortador;
        CamposTroca::Campo campo;
        CamposTroca::Fila fila;
        bool aparar;
    };
    std::map<QObject*, CorteConexao> cortes_;
    QTimer* silencio_ = nullptr;
    // Set while a start creates its reading thread: a second start meanwhile (F10 again while
    // creation serves the event loop) is ignored, so exactly one reading thread exists.
    bool criandoThread_ = false;
};
