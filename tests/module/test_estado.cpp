#include "database/DataModuleLibrary.h"
#include "dialogs/TF_Erro.h"
#include "module/Modulo.h"
#include "platform/system/DateFormat.h"
#include "station/Globais.h"
#include "station/MensagensErro.h"

#include <QApplication>

#include <gtest/gtest.h>

TEST(Modulo, StartUpCreatesTheSharedObjectsAndLibExitEmptiesEveryReference) {
    static int argc = 1;
    static char name[] = "host";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    Modulo::Iniciar();
    ASSERT_EQ(Modulo::estado(), Modulo::Estado::Carregado);
    EXPECT_NE(F_Erro, nullptr);
    EXPECT_NE(DataModule_Library, nullptr);
    EXPECT_NE(Modulo::TravaImpressora(), nullptr);
    EXPECT_EQ(MensagensErro::Todas().size(), 35);
    EXPECT_EQ(platform::system::shortDate(QDate(2026, 12, 5)), QStringLiteral("05/12/2026"));
    EXPECT_FALSE(DataModule_Library->Database1().isConnected());

    Modulo::Finalizar();
    EXPECT_EQ(F_Erro, nullptr);
    EXPECT_EQ(DataModule_Library, nullptr);
    EXPECT_TRUE(F_ProducaoAutomatizada.isNull());
    EXPECT_TRUE(ThreadLeitura.isNull());
    EXPECT_EQ(Modulo::estado(), Modulo::Estado::Finalizado);
    EXPECT_THROW(Modulo::Finalizar(), std::exception);
    EXPECT_THROW(Modulo::AbrirProducaoAutomatizada(false), std::exception);
}
