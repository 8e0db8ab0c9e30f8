/*
 * Tests CamposTroca, the shared store through which reading threads pass texts: named fields that
 * are written, read and cleared whole, and bounded named queues. A waiter passes a predicate over
 * a snapshot of every field plus a stop check, and gets the snapshot that satisfied it, or nothing
 * on a stop request or a time limit. Queues keep at most kLimiteFila texts and count the overflow
 * for the next reader.
 */
#include "station/CamposTroca.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {

TEST(CamposTroca, CadaCampoETrocadoPorInteiro) {
    CamposTroca campos;
    campos.gravar(CamposTroca::RetornoComPortLeitor, QStringLiteral("pacote 1"));
    campos.gravar(CamposTroca::RetornossServerAutomatizacao, QStringLiteral(" texto "));
    EXPECT_EQ(campos.ler(CamposTroca::RetornoComPortLeitor), QStringLiteral("pacote 1"));
    EXPECT_EQ(campos.ler(CamposTroca::RetornossServerAutomatizacao), QStringLiteral(" texto "));
    // A field never written reads as empty text.
    EXPECT_TRUE(campos.ler(CamposTroca::ControleValor).isEmpty());
    campos.limpar(CamposTroca::RetornoComPortLeitor);
    EXPECT_TRUE(campos.ler(CamposTroca::RetornoComPortLeitor).isEmpty());
}

TEST(CamposTroca, QuemEsperaAcordaComOTextoNoMomentoEmQueChega) {
    CamposTroca campos;
    std::optional<CamposTroca::Valores> recebido;
    std::thread leitor([&] {
        // The result is the snapshot that first made the predicate true, so the test can check the
        // value seen at that moment.
        recebido = campos.aguardar(
            [](const CamposTroca::Valores& v) {
                return !v[CamposTroca::RetornossClientAutomatizacao].isEmpty();
            },
            [] { return false; });
    });
    // The pause lets the reader block first; had the writes come earlier, the predicate would
    // simply hold at once.
    std::this_thread::sleep_for(20ms);
    // A write to another field does not end the wait.
    campos.gravar(CamposTroca::RetornoComPortBalanca, QStringLiteral("balança"));
    campos.gravar(CamposTroca::RetornossClientAutomatizacao, QStringLiteral("CAIXA"));
    leitor.join();
    ASSERT_TRUE(recebido.has_value());
    EXPECT_EQ((*recebido)[CamposTroca::RetornossClientAutomatizacao], QStringLiteral("CAIXA"));
}

TEST(CamposTroca, PedidoDeParadaAcordaQuemEspera) {
    CamposTroca campos;
    std::atomic<bool> parar{false};
    // Starts engaged so that an empty result can only come from aguardar returning nothing on the
    // stop request.
    std::optional<CamposTroca::Valores> recebido = CamposTroca::Valores();
    std::thread leitor([&] {
        recebido = campos.aguardar([](const CamposTroca::Valores&) { return false; },
                                   [&] { return parar.load(); });
    });
    std::this_thread::sleep_for(20ms);
    parar = true;
    // The flag is set before the wake-up, so the woken waiter's stop check sees it.
    campos.despertar();
    leitor.join();
    EXPECT_FALSE(recebido.has_value());
}

TEST(CamposTroca, EsperaComLimiteTerminaSemTexto) {
    CamposTroca campos;
    const auto inicio = std::chrono::steady_clock::now();
    // The third argument is a time limit; when it lapses with the predicate still false, the
    // result is empty.
    const auto recebido = campos.aguardar([](const CamposTroca::Valores&) { return false; },
                                          [] { return false; }, 30ms);
    EXPECT_FALSE(recebido.has_value());
    EXPECT_GE(std::chrono::steady_clock::now() - inicio, 30ms);
}

TEST(CamposTroca, FilaEntregaCadaTextoUmaVezEmOrdemEContaOQueExcedeOLimite) {
    CamposTroca campos;
    const auto nunca = [] { return false; };
    // With limit N, texts 0 to N-1 are accepted (true) and N, N+1, N+2 are refused (false), so
    // three are lost and the last lost is N+2.
    for (int i = 0; i < CamposTroca::kLimiteFila + 3; ++i) {
        EXPECT_EQ(campos.enfileirar(CamposTroca::FilaServidorAutomatizacao,
                                    {QString::number(i), nullptr}),
                  i < CamposTroca::kLimiteFila);
    }
    // The loss comes first, once, naming the last text lost; then every text kept, in order.
    auto r = campos.retirar(CamposTroca::FilaServidorAutomatizacao, nunca);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->perdidos, 3);
    EXPECT_EQ(r->ultimoPerdido, QString::number(CamposTroca::kLimiteFila + 2));
    EXPECT_FALSE(r->texto);
    for (int i = 0; i < CamposTroca::kLimiteFila; ++i) {
        r = campos.retirar(CamposTroca::FilaServidorAutomatizacao, nunca);
        ASSERT_TRUE(r && r->texto);
        EXPECT_EQ(r->texto->texto, QString::number(i));
        EXPECT_EQ(r->perdidos, 0);
    }
    EXPECT_EQ(campos.tamanho(CamposTroca::FilaServidorAutomatizacao), 0);
    // The queues are apart, and a waiting reader wakes on a stop request.
    campos.enfileirar(CamposTroca::FilaLeitor, {QStringLiteral("p"), nullptr});
    std::atomic<bool> parar{false};
    std::optional<CamposTroca::Retirada> nada = CamposTroca::Retirada{};
    std::thread leitor([&] {
        // Waits on a different queue from the one holding "p", so it blocks until the stop
        // request.
        nada = campos.retirar(CamposTroca::FilaClienteAutomatizacao, [&] { return parar.load(); });
    });
    std::this_thread::sleep_for(20ms);
    parar = true;
    campos.despertar();
    leitor.join();
    EXPECT_FALSE(nada);
    // The stopped wait on another queue left FilaLeitor's text in place.
    EXPECT_EQ(campos.tamanho(CamposTroca::FilaLeitor), 1);
    campos.esvaziar(CamposTroca::FilaLeitor);
    EXPECT_EQ(campos.tamanho(CamposTroca::FilaLeitor), 0);
}

}  // namespace
