#pragma once

// The C interface of the OPC client library that "Asuan" lines are read through. The station
// loads the library at run time and finds these eleven functions by name; any library that
// exports them with these signatures can take the place of ours (a plant puts one there that
// speaks to its real controllers). On Windows the same functions carry their decorated names
// ("_ConnectOPC@12" and so on); an ELF symbol cannot hold '@', which marks a symbol version,
// so the Linux names are the plain ones below.

#include <cstdint>

extern "C" {

// A value as it crosses the library boundary, in place of an OLE variant: the variant's type
// code (0 empty, 3 32-bit integer, 5 double, 8 text) and its content. Data tags hold the
// character code of one position of the reading as an integer; the write and identifier tags
// take and give texts.
struct OpcValor {
    int32_t tipo;
    int32_t inteiro;
    double real;
    char texto[101];  // zero-terminated, at most 100 characters
};

enum : int32_t { OPC_VAZIO = 0, OPC_INTEIRO = 3, OPC_REAL = 5, OPC_TEXTO = 8 };

// The failure contract, which every library the station loads follows (ours, a plant's own,
// and every stand-in a test loads), and on which the station relies:
//
//   - A negative result is a failure, and the only one: the station treats every result below
//     0 as failed and nothing else. Libraries return -1.
//   - ConnectOPC, AddOPCGroup and AddOPCItem return a handle of 1 or more. ConnectOPC fails
//     when the server name cannot be taken or the server does not answer; AddOPCItem when the
//     connection or group is unknown or the server has no such item.
//   - NumberOfOPCItems returns the number of items offered, 0 or more.
//   - GetOPCItemName, ReadOPCItem, ConvertFileTimeToVBDate, WriteOPCItem, RemoveOPCItem,
//     RemoveOPCGroup and DisconnectOPC return 0 on success.
//   - A failed ReadOPCItem leaves the value empty (OPC_VAZIO) and the quality 0; a successful
//     one gives the quality 192 and the item's value. A data tag's value is the character code
//     of its position of the reading, 0 for a position the reading does not reach; a read that
//     cannot give that code fails, rather than giving an empty value.
//   - Calls on an unknown or disconnected handle fail at once.
//   - Every function may be called from any thread. A call that goes to the server returns
//     within the library's time-outs; RemoveOPCItem, RemoveOPCGroup and DisconnectOPC never
//     wait for the server, and DisconnectOPC may run while another thread's call on the same
//     connection is still under way.

// Returns the connection handle, -1 when no connection could be made. An empty machine name
// means this computer.
using ConnectOPC_t = int32_t (*)(const char* maquina, const char* servidor, int32_t bufferizado);
using AddOPCGroup_t = int32_t (*)(int32_t conexao, const char* grupo, int32_t* taxa, float* banda);
using NumberOfOPCItems_t = int32_t (*)(int32_t conexao);
using GetOPCItemName_t = int32_t (*)(int32_t conexao, int32_t indice, char* nome, int32_t tamanho);
using AddOPCItem_t = int32_t (*)(int32_t conexao, int32_t grupo, const char* item);
// The time stamp is a file time: 100 ns steps since 1601-01-01 UTC.
using ReadOPCItem_t = int32_t (*)(int32_t conexao, int32_t grupo, int32_t item, OpcValor* valor,
                                  int64_t* horario, int32_t* qualidade);
// Converts a file time to a day count since 1899-12-30 with the time of day as fraction.
using ConvertFileTimeToVBDate_t = int32_t (*)(const int64_t* horario, double* data);
using WriteOPCItem_t = int32_t (*)(int32_t conexao, int32_t grupo, int32_t item,
                                   const OpcValor* valor, int32_t reservado);
using RemoveOPCItem_t = int32_t (*)(int32_t conexao, int32_t grupo, int32_t item);
using RemoveOPCGroup_t = int32_t (*)(int32_t conexao, int32_t grupo);
using DisconnectOPC_t = int32_t (*)(int32_t conexao);

}  // extern "C"

// The exported names, in the order the station looks them up.
inline constexpr const char* kNomesFuncoesOpc[] = {"ConnectOPC",
                                                   "AddOPCGroup",
                                                   "NumberOfOPCItems",
                                                   "GetOPCItemName",
                                                   "AddOPCItem",
                                                   "ReadOPCItem",
                                                   "ConvertFileTimeToVBDate",
                                                   "WriteOPCItem",
                                                   "RemoveOPCItem",
                                                   "RemoveOPCGroup",
                                                   "DisconnectOPC"};

// The library's file name on Linux, looked for beside the host executable.
inline constexpr const char* kNomeBibliotecaOpc = "libopcclient.so";
