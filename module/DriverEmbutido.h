#pragma once

// The database servers of this build. When the module has to open "Data_Base" itself (no
// handle lent), the parameter "SERVER NAME" names a PostgreSQL server (a "postgresql://" URI
// or libpq's "key=value" form) or else the embedded ERP server's data folder; the session user
// is "USER NAME", the role password comes from the settings. Handles lent by either kind of
// server are recognised.
void registrarDriverEmbutido();
void removerDriverEmbutido();
