// The only file that speaks to CUPS: raw jobs go to a queue as they are, the
// same as a raw job on the platform's own spooler.
#include <cups/cups.h>

#include <string>

#include "escpos/raw_spooler.h"

namespace talvora::escpos {

namespace {

class Destinos {
 public:
  Destinos() { n_ = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests_); }
  ~Destinos() { cupsFreeDests(n_, dests_); }
  Destinos(const Destinos&) = delete;
  Destinos& operator=(const Destinos&) = delete;
  int n_ = 0;
  cups_dest_t* dests_ = nullptr;
};

class SpoolerCups : public IRawSpooler {
 public:
  std::vector<std::string> Impressoras() override {
    Destinos d;
    std::vector<std::string> nomes;
    for (int i = 0; i < d.n_; ++i)
      if (!d.dests_[i].instance) nomes.emplace_back(d.dests_[i].name);
    return nomes;
  }

  std::string ImpressoraPadrao() override {
    Destinos d;
    for (int i = 0; i < d.n_; ++i)
      if (d.dests_[i].is_default) return d.dests_[i].name;
    return {};
  }

  void EnviarTrabalhoRaw(const std::string& impressora, const std::string& documento, std::string_view dados) override {
    {
      Destinos d;
      if (!cupsGetDest(impressora.c_str(), nullptr, d.n_, d.dests_)) throw ESpoolerImpressoraNaoEncontrada(impressora);
    }
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, impressora.c_str(), documento.c_str(), 0, nullptr);
    if (job == 0) throw std::runtime_error(cupsLastErrorString());
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, impressora.c_str(), job, documento.c_str(), CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE) {
      const std::string erro = cupsLastErrorString();
      cupsCancelJob2(CUPS_HTTP_DEFAULT, impressora.c_str(), job, 0);
      throw std::runtime_error(erro);
    }
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, dados.data(), dados.size()) != HTTP_STATUS_CONTINUE) {
      cupsFinishDocument(CUPS_HTTP_DEFAULT, impressora.c_str());
      cupsCancelJob2(CUPS_HTTP_DEFAULT, impressora.c_str(), job, 0);
      throw std::runtime_error(cupsLastErrorString());
    }
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, impressora.c_str()) != IPP_STATUS_OK)
      throw std::runtime_error(cupsLastErrorString());
  }
};

}  // namespace

std::shared_ptr<IRawSpooler> CriarSpoolerCups() { return std::make_shared<SpoolerCups>(); }

}  // namespace talvora::escpos
