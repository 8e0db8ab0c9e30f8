#pragma once

#include "platform/opc/BibliotecaOpc.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

// The OPC client state of an "Asuan" line: one connection to the controller's OPC server, one
// group and the item handles of the slots (0 to 31 the data tags, 98 the write tag, 99 the
// identifier tag). The reading thread reads and registers items while the screen thread writes
// the handshake and disconnects; a lock keeps each library call whole against the others.
class ClienteOpc {
public:
    static constexpr int kSlotEscrita = 98;
    static constexpr int kSlotIdentificador = 99;
    static constexpr int kSlots = 100;

    explicit ClienteOpc(std::shared_ptr<platform::opc::BibliotecaOpc> biblioteca);

    // ConectaServidorOPC: connects to the server (at most its first 100 characters) on this
    // computer, adds the group and browses up to 100 item names. False when the library gave
    // no connection (-1).
    bool ConectaServidorOPC(const QString& servidor);
    // AdicionaTagOPC: registers the item for the slot; the item's handle, negative when the
    // library refused it.
    std::int32_t AdicionaTagOPC(const QString& nome, int slot);
    // EscreveTagOPC: writes the text to the slot's item; false when not connected or refused.
    bool EscreveTagOPC(int slot, const QString& valor);
    // Reads the slot's item as text; nothing when not connected, the slot has no item or the
    // library refused the read.
    std::optional<QString> LerTagOPC(int slot);
    // Removes every item and the group and disconnects; the client stays usable for nothing.
    void Desconectar();

    bool conectado() const;
    std::int16_t mynumselecteditems() const;
    QStringList myitemlist() const;

private:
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
