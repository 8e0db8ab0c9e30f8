#pragma once

// The database driver "ORACLE" of this build: when the module has to open "Data_Base" itself
// (no handle lent), it opens the embedded ERP server in the data folder named by the
// parameter "SERVER NAME", for the session user "USER NAME".
void registrarDriverEmbutido();
void removerDriverEmbutido();
