/*
 * Registers the server backends with the role password source, and unregisters them again.
 */
#include "module/DriverEmbutido.h"

#include "platform/system/Secrets.h"
#include "server/Backends.h"

void registrarDriverEmbutido() {
    server::registerBackends(platform::system::rolePassword);
}

void removerDriverEmbutido() {
    server::unregisterBackends();
}
