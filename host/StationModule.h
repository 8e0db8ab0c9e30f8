#pragma once

#include "platform/Result.h"

#include <QString>

namespace host {

// The module, loaded at run time with its three exports; unloaded when this goes away.
class StationModule {
public:
    StationModule() = default;
    ~StationModule();
    StationModule(const StationModule&) = delete;
    StationModule& operator=(const StationModule&) = delete;

    platform::Result<bool> load(const QString& path);
    // DBSync with the server's handle, then the station opened; a modal station returns when
    // it closes.
    void open(void* databaseHandle, bool modal);
    // LibExit, once; also when this goes away.
    void exit();

private:
    void* library_ = nullptr;
    void (*dbSync_)(void*, void*, void*) = nullptr;
    void (*abrir_)(void*, bool) = nullptr;
    void (*libExit_)() = nullptr;
    bool exited_ = false;
};

// The module beside the program: ../lib/libproducaoautomatizada.so.
QString defaultModulePath();

}  // namespace host
