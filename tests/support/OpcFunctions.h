/*
 * Loads the library once at construction and copies each of the eleven entry points into its own
 * pointer member, then unloads it on destruction; copying is deleted so only one object ever
 * closes a handle. A library that fails to open leaves every pointer null, and a missing symbol
 * leaves only its own null, so callers check complete() before calling through any of them.
 */
#pragma once

// The eleven functions of an OPC client library, found by name with dlopen as the station finds
// them, with the small helpers the library tests share.

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "platform/opc/OpcApi.h"

struct OpcFunctions {
    void* handle = nullptr;
    ConnectOPC_t connect = nullptr;
    AddOPCGroup_t addGroup = nullptr;
    NumberOfOPCItems_t count = nullptr;
    GetOPCItemName_t name = nullptr;
    AddOPCItem_t addItem = nullptr;
    ReadOPCItem_t read = nullptr;
    ConvertFileTimeToVBDate_t toDate = nullptr;
    WriteOPCItem_t write = nullptr;
    RemoveOPCItem_t removeItem = nullptr;
    RemoveOPCGroup_t removeGroup = nullptr;
    DisconnectOPC_t disconnect = nullptr;

    explicit OpcFunctions(const char* path) {
        // RTLD_NOW resolves the library's own dependencies at open, so a library with unresolved
        // symbols fails here instead of at a later call.
        handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            return;
        }
        // The cast target is deduced from the member it writes, so each pointer gets its own
        // function type; a symbol dlsym cannot find stores null.
        const auto find = [this](auto& f, const char* symbol) {
            f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(::dlsym(handle, symbol));
        };
        find(connect, "ConnectOPC");
        find(addGroup, "AddOPCGroup");
        find(count, "NumberOfOPCItems");
        find(name, "GetOPCItemName");
        find(addItem, "AddOPCItem");
        find(read, "ReadOPCItem");
        find(toDate, "ConvertFileTimeToVBDate");
        find(write, "WriteOPCItem");
        find(removeItem, "RemoveOPCItem");
        find(removeGroup, "RemoveOPCGroup");
        find(disconnect, "DisconnectOPC");
    }
    ~OpcFunctions() {
        if (handle != nullptr) {
            ::dlclose(handle);
        }
    }
    OpcFunctions(const OpcFunctions&) = delete;
    OpcFunctions& operator=(const OpcFunctions&) = delete;

    bool complete() const {
        return connect && addGroup && count && name && addItem && read && toDate && write &&
               removeItem && removeGroup && disconnect;
    }

    // The value as the station reads it; `ok` tells whether the read succeeded with a good
    // quality.
    std::string readText(int32_t c, int32_t g, int32_t item, bool* ok = nullptr) const {
        OpcValor v{};
        int64_t stamp = 0;
        // Quality starts at -1, so a read that never sets it counts as not ok.
        int32_t quality = -1;
        const bool done = read(c, g, item, &v, &stamp, &quality) == 0;
        if (ok != nullptr) {
            *ok = done && quality == 192;
        }
        if (v.tipo == OPC_INTEIRO) {
            return std::to_string(v.inteiro);
        }
        // A value of any other type comes back as an empty string.
        return v.tipo == OPC_TEXTO ? std::string(v.texto) : std::string();
    }
    bool writeText(int32_t c, int32_t g, int32_t item, const char* text) const {
        OpcValor v{};
        v.tipo = OPC_TEXTO;
        // A text longer than 100 bytes is cut to its first 100.
        std::strncpy(v.texto, text, 100);
        return write(c, g, item, &v, 0) == 0;
    }
};
