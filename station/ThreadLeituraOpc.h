#pragma once

#include "platform/opc/BibliotecaOpc.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The OPC client state of an "Asuan" line: one connection to the controller's OPC server, one
// group and the item handles of the slots (0 to 31 the data tags, 98 the write tag, 99 the
// identifier tag). The reading thread connects, registers and reads, waiting on the library
// within its time-outs. Writes and the disconnection are handed to the client's own writer
// thread and run there in the order they were asked for, so the screen thread, which writes the
// handshake and disconnects, never waits on the controller. The lock guards the handles only
// and is never held across a library call.
class ClienteOpc {
public:
    static constexpr int kSlotEscrita = 98;
    static constexpr int kSlotIdentificador = 99;
    static constexpr int kSlots = 100;

    explicit ClienteOpc(std::shared_ptr<platform::opc::BibliotecaOpc> biblioteca);
    // Lets the writer thread finish what it was given on its own; waits for nothing.
    ~ClienteOpc();
    ClienteOpc(const ClienteOpc&) = delete;
    ClienteOpc& operator=(const ClienteOpc&) = delete;

    // ConectaServidorOPC: connects to the server (at most its first 100 characters) on this
    // computer, adds the group and browses up to 100 item names. False when the library gave
    // no connection.
    bool ConectaServidorOPC(const QString& servidor);
    // AdicionaTagOPC: registers the item for the slot; the item's handle, negative when the
    // library refused it.
    std::int32_t AdicionaTagOPC(const QString& nome, int slot);
    // EscreveTagOPC: hands the write of the text to the slot's item to the writer thread and
    // returns at once; false when not connected or the slot has no item. `feito` runs on the
    // writer thread once the write is over, whether the library took it or not.
    bool EscreveTagOPC(int slot, const QString& valor, std::function<void()> feito = {});
    // Reads the slot's item as text; nothing when not connected, the slot has no item or the
    // library reported a failure.
    std::optional<QString> LerTagOPC(int slot);
    // Lets go of the connection at once: reads and writes asked for from now on fail, and the
    // items, the group and the connection are removed on the writer thread after the writes
    // already handed to it.
    void Desconectar();

    bool conectado() const;
    std::int16_t mynumselecteditems() const;
    QStringList myitemlist() const;

private:
    struct Escritor;

    std::shared_ptr<Escritor> escritor_;
    mutable std::mutex mutex_;
    std::shared_ptr<platform::opc::BibliotecaOpc> lib_;
    std::int32_t myconnectionhandle_ = -1;
    std::int32_t mygrouphandle_ = 0;
    std::int16_t mynumselecteditems_ = 0;
    std::array<std::int32_t, kSlots> handles_{};
    QStringList myitemlist_;
    bool myenablebuf_ = true;
    std::int16_t mybuffer_ = 100;
    std::int32_t myrate_ = 0;
    float mydeadband_ = 0.0F;
};
