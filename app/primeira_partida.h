// The Talvora folder's first start, done by the program itself: a folder
// without a connection settings file gets the embedded default (no server, the
// database "Dados/Banco.fdb" of the folder), and the files a new database and
// the reports need (the states, the municipalities, the report layouts) come
// from the program's own copy beside it, where its "Schemas" are. A file the
// shop already has is left as it is. What the program writes from then on, in
// the folder and elsewhere, is its user's alone; the folder, the folders in it
// ("Dados" above all) and the settings file of an earlier start are closed to
// other accounts (the log says so).
#pragma once

#include <filesystem>

namespace talvora::app {

// "PrimeiraPartida" beside the program: "tab_uf.txt", "tab_municipios.txt"
// and "Relatorios/*.fr3" (the build copies them there).
std::filesystem::path pastaPrimeiraPartida();

// Writes what is missing in the Talvora folder from `arquivosPrograma`;
// raises, saying which file and why, when a file cannot be written. A
// missing `arquivosPrograma` only leaves the copies out. A folder that is not
// the user's own (conferirPastaTalvora) raises EPastaTalvora before anything
// is written; the check runs again once the folders are closed, for what
// another account put in them while they were open.
void prepararPastaTalvora(const std::filesystem::path& arquivosPrograma);

}  // namespace talvora::app
