// Stand-in for the vendor printer-status library: the four C entry points the
// checkout binds, answering what a script says and writing down every call.
//
// PDV_PRINTERSTATUS holds the answers, either inline ("Le_Status=24;
// Le_Status_Gaveta=1") or as "@" followed by a file of such lines; it is read
// again at every call, so a test can change the answers between calls.
// Unset answers: IniciaPorta 1 (port open), Le_Status 24 (ready),
// Le_Status_Gaveta 2 (drawer closed with the normal polarity).
// PDV_PRINTERSTATUS_CALLS names a file that receives one line per call:
// the entry point's name, and for IniciaPorta a blank and the port name.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

std::map<std::string, std::int32_t> Respostas() {
    std::map<std::string, std::int32_t> r{{"IniciaPorta", 1}, {"Le_Status", 24}, {"Le_Status_Gaveta", 2}};
    const char* env = std::getenv("PDV_PRINTERSTATUS");
    if (!env)
        return r;
    std::string texto = env;
    if (!texto.empty() && texto[0] == '@') {
        std::ifstream f(texto.substr(1));
        std::stringstream ss;
        ss << f.rdbuf();
        texto = ss.str();
    }
    std::string item;
    std::stringstream partes(texto);
    while (std::getline(partes, item, texto.find(';') != std::string::npos ? ';' : '\n')) {
        const auto igual = item.find('=');
        if (igual == std::string::npos)
            continue;
        auto limpa = [](std::string s) {
            const auto i = s.find_first_not_of(" \t\r\n");
            const auto f = s.find_last_not_of(" \t\r\n");
            return i == std::string::npos ? std::string() : s.substr(i, f - i + 1);
        };
        r[limpa(item.substr(0, igual))] = std::atoi(limpa(item.substr(igual + 1)).c_str());
    }
    return r;
}

void Anota(const std::string& linha) {
    const char* arquivo = std::getenv("PDV_PRINTERSTATUS_CALLS");
    if (!arquivo)
        return;
    if (FILE* f = std::fopen(arquivo, "a")) {
        std::fprintf(f, "%s\n", linha.c_str());
        std::fclose(f);
    }
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) std::int32_t IniciaPorta(const char* porta) {
    Anota(std::string("IniciaPorta ") + (porta ? porta : "(null)"));
    return Respostas()["IniciaPorta"];
}

__attribute__((visibility("default"))) std::int32_t FechaPorta() {
    Anota("FechaPorta");
    return 1;
}

__attribute__((visibility("default"))) std::int32_t Le_Status() {
    Anota("Le_Status");
    return Respostas()["Le_Status"];
}

#ifndef SEM_LE_STATUS_GAVETA
__attribute__((visibility("default"))) std::int32_t Le_Status_Gaveta() {
    Anota("Le_Status_Gaveta");
    return Respostas()["Le_Status_Gaveta"];
}
#endif
}
