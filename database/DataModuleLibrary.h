#pragma once

#include "platform/db/Connection.h"
#include "platform/db/ParameterList.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class TraducaoComponentes;

// The module's data module: the one connection "Data_Base" (`Database1`), the screens'
// language switch and the translation of the components' own texts. Created once when the
// module is loaded and freed at LibExit.
class TDataModule_Library : public QObject {
    Q_OBJECT

public:
    explicit TDataModule_Library(QObject* parent = nullptr);
    ~TDataModule_Library() override;

    platform::db::Connection& Database1() { return *database1_; }

    // Takes over the host's open connection: closes everything open on "Data_Base", attaches
    // it to the handle, applies the parameters the host handed over and the screens' language.
    void DBSync(void* handle);
    // Reads and consumes the host's hand-over rows; one "key=value" line per row.
    QString CarregaParametrosConexao();
    // Prepares a connection the module opened itself: role, NLS settings, session company.
    void Database1AfterConnect(platform::db::Connection& connection);
    // Loads the components' translations from "traducaodevexpress.ini" beside the host program.
    void DataModuleCreate();
    // The same from the file in `pasta`; nothing happens when the file is not there.
    void carregarTraducaoComponentes(const QString& pasta);

    // The language of the screens (siLangDispatcher_Main): 1 Portuguese, 2 Spanish, 3 English.
    int idiomaAtivo() const { return idioma_; }
    bool traducaoComponentesAtiva() const;

    // Runs first in DBSync: makes the error dialog the handler of errors that reach the
    // screens. The module sets it, since the dialog is the module's.
    void definirInstalacaoTratadorErros(std::function<void()> instalar);

    // The parameter list the connection carries before any hand-over, with the installation's
    // settings (server name, connection password) in place.
    static platform::db::ParameterList parametrosPadrao();

private:
    std::unique_ptr<platform::db::Connection> database1_;
    std::unique_ptr<TraducaoComponentes> cxLocalizer_;
    std::function<void()> instalarTratadorErros_;
    int idioma_ = 1;
};
