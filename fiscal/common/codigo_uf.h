// The 27 states with their IBGE codes ("EX" abroad has none): the look-ups that
// both the document model and the municipality files use.
#pragma once

#include <string>

namespace talvora::fiscal {

// True for the 27 state codes and for 90 and 91, which also stand for DF.
bool CodigoUFValido(int codigo);
// True for the 27 abbreviations and "EX"; letter case counts.
bool UFValida(const std::string& uf);
// The abbreviation of a state code ("DF" for 90 and 91); empty when unknown.
std::string CodigoUFToUF(int codigo);
// The code of an abbreviation; 0 for "EX" and for anything unknown.
int UFToCodigoUF(const std::string& uf);

}  // namespace talvora::fiscal
