// Printed forms of document numbers (CPF, CNPJ, state registration, cheque,
// PIS, postal code, telephone). Nothing here validates: digits are arranged,
// missing leading digits filled with "0" and separators put in.
#pragma once

#include <string>

namespace talvora::fiscal {

std::string FormatarCPF(const std::string& cpf);
std::string FormatarCNPJ(const std::string& cnpj);
std::string FormatarCNPJouCPF(const std::string& documento);
std::string FormatarCheque(const std::string& cheque);
std::string FormatarPIS(const std::string& pis);
std::string FormatarCEPTexto(const std::string& cep);
std::string FormatarCEP(long long cep);
std::string FormatarSUFRAMA(const std::string& suframa);
std::string FormatarIE(const std::string& ie, const std::string& uf);
std::string MascaraIE(const std::string& ie, const std::string& uf);
std::string FormatarFone(const std::string& fone, const std::string& ddd = "");

// Money and quantities as the receipts print them: the mask's "," asks for
// thousands separators, its "." places the decimals ("1.234,50" for ",0.00").
std::string FormatarComVirgula(double valor, const std::string& mascara = ",0.00");
// The mask of n decimals: "0" below 1, else ",0." and n zeros (",0.0000" for 4);
// without thousands separators the leading "," is left out.
std::string MascaraDeCasasDecimais(int casas, bool separadorMilhar = true);

// Each "*" of the mask takes one character of the value, from the right; other
// mask characters are copied; missing characters become "0".
std::string AplicarMascara(const std::string& valor, const std::string& mascara);

}  // namespace talvora::fiscal
