#pragma once

#include "platform/Result.h"
#include "platform/opc/OpcApi.h"

#include <QLibrary>
#include <QString>

#include <memory>

namespace platform::opc {

// The eleven functions of an OPC client library, found by name in a library loaded at run
// time. The library stays loaded as long as any copy of the shared pointer that `carregar`
// hands out lives, so a call made by another thread never runs into an unloaded library.
// Calls go straight to the library; ours accepts them from any thread.
class BibliotecaOpc {
public:
    ~BibliotecaOpc();
    BibliotecaOpc(const BibliotecaOpc&) = delete;
    BibliotecaOpc& operator=(const BibliotecaOpc&) = delete;

    // Loads the library at `caminho` and resolves its functions. The error texts are those the
    // station's set-up reports: a missing file gives "Ocorreu uma falha na carga da biblioteca
    // dinâmica \"<name>\"!", a failed load the loader's own text, a missing function a text
    // naming it.
    static Result<std::shared_ptr<BibliotecaOpc>> carregar(const QString& caminho);

    // Where the station looks for the library: the setting "opc/library" when it names a path,
    // otherwise kNomeBibliotecaOpc beside the host program's executable.
    static QString caminhoPadrao();

    const QString& caminho() const { return caminho_; }

    ConnectOPC_t ConnectOPC = nullptr;
    AddOPCGroup_t AddOPCGroup = nullptr;
    NumberOfOPCItems_t NumberOfOPCItems = nullptr;
    GetOPCItemName_t GetOPCItemName = nullptr;
    AddOPCItem_t AddOPCItem = nullptr;
    ReadOPCItem_t ReadOPCItem = nullptr;
    ConvertFileTimeToVBDate_t ConvertFileTimeToVBDate = nullptr;
    WriteOPCItem_t WriteOPCItem = nullptr;
    RemoveOPCItem_t RemoveOPCItem = nullptr;
    RemoveOPCGroup_t RemoveOPCGroup = nullptr;
    DisconnectOPC_t DisconnectOPC = nullptr;

private:
    explicit BibliotecaOpc(const QString& caminho);

    QString caminho_;
    QLibrary biblioteca_;
};

// A value to write: the text in a zero-terminated buffer of at most 100 characters (8-bit).
OpcValor valorTexto(const QString& texto);
// The value read as text: a text as it stands, a number in plain decimal, empty when empty.
QString textoDoValor(const OpcValor& valor);

}  // namespace platform::opc
