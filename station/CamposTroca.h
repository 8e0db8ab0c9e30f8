#pragma once

#include <QPointer>
#include <QString>

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

// The texts that the event handlers of the station's serial ports and sockets hand over to the
// reading thread. The handlers run on the screen thread and replace one field as a whole; the
// reading thread reads the fields or blocks until they hold what it waits for. One lock guards
// all fields, so a write and a read of the same field never interleave, and every write wakes
// the waiting thread, which therefore never has to poll.
class CamposTroca {
public:
    enum Campo {
        RetornoComPortLeitor,          // last packet of the barcode reader, trimmed
        RetornoComPortBalanca,         // last packet of the serial scale, trimmed
        RetornossClientBalanca,        // last text of the network scale, as received
        RetornossClientAutomatizacao,  // last text of the packing controller, trimmed
        RetornossServerAutomatizacao,  // last text received on the conveyor server, as received
        ControleValor,                 // the last controller text the cycle has taken
    };
    static constexpr int kQuantidade = 6;
    using Valores = std::array<QString, kQuantidade>;

    QString ler(Campo campo) const;
    void gravar(Campo campo, const QString& texto);
    void limpar(Campo campo) { gravar(campo, QString()); }
    // Empties the field only while it still holds `texto`: a text that replaced it meanwhile
    // stays for its reader.
    void limparSeIgual(Campo campo, const QString& texto);
    // All fields at one moment.
    Valores instantaneo() const;

    // Blocks until `pronto` holds for the fields, until `parar` returns true, or until `limite`
    // has passed (no limit when empty). Both predicates run under the fields' lock, so they must
    // not call back into this object. Returns the fields that satisfied `pronto`, or nothing when
    // the wait ended for the other reasons.
    std::optional<Valores> aguardar(const std::function<bool(const Valores&)>& pronto,
                                    const std::function<bool()>& parar,
                                    std::optional<std::chrono::milliseconds> limite = {});

    // The complete texts of the reader and of the controllers, each taken once and in the order
    // they arrived; a burst no longer overwrites a text the reading thread has not taken yet.
    enum Fila {
        FilaLeitor,                 // the barcode reader's packets, trimmed
        FilaClienteAutomatizacao,   // the packing controller's texts, trimmed
        FilaServidorAutomatizacao,  // the conveyor controllers' texts, as received
    };
    static constexpr int kQuantidadeFilas = 3;
    // The texts a queue holds at most: far more than a line delivers while one box is booked.
    static constexpr int kLimiteFila = 64;
    struct TextoRecebido {
        QString texto;
        // The connection the text came from (answers go back on it); used on the screen thread.
        QPointer<QObject> origem;
    };
    // What a wait on a queue gives: the next text, or the texts lost because the queue was full
    // (counted once, with the last one lost), or both.
    struct Retirada {
        std::optional<TextoRecebido> texto;
        int perdidos = 0;
        QString ultimoPerdido;
    };
    // Appends a text; when the queue is full the text is counted as lost and false is returned.
    bool enfileirar(Fila fila, TextoRecebido texto);
    // Blocks until the queue holds a text or a loss to report, or until `parar` returns true
    // (then nothing). `parar` runs under the fields' lock.
    std::optional<Retirada> retirar(Fila fila, const std::function<bool()>& parar);
    void esvaziar(Fila fila);
    qsizetype tamanho(Fila fila) const;

    // Wakes every waiting thread so that it looks at its stop condition again. Whoever asks the
    // reading thread to stop calls this after setting the request.
    void despertar();

private:
    mutable std::mutex mutex_;
    std::condition_variable mudou_;
    Valores valores_;
    struct EstadoFila {
        std::deque<TextoRecebido> textos;
        int perdidos = 0;
        QString ultimoPerdido;
    };
    std::array<EstadoFila, kQuantidadeFilas> filas_;
};
