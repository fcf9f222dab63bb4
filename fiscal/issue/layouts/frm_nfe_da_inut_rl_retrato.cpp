/*
 * Lays out the voiding of a range of NF-e numbers as one A4 page and sends it to the printer or to
 * a PDF. RLNFeInut reads the authority's answer held by the fiscal component and places a title, a
 * framed block of captioned cells and a footer at fixed coordinates. Imprimir and SavePDF each
 * build that page afresh, add the same job information and differ just in the output they hand it
 * to.
 */
#include "fiscal/issue/layouts/frm_nfe_da_inut_rl_retrato.h"

#include "fiscal/document/inut_nfe.h"
#include "fiscal/issue/layouts/danfe_caixas.h"
#include "fiscal/issue/layouts/danfe_saida.h"
#include "fiscal/services/orva_nfe.h"
#include "platform/datetime.h"

namespace talvora::fiscal {

report::Report TfrmNFeDAInutRLRetrato::RLNFeInut(const TOrvaNFeDANFeRL& AOwner, TOrvaNFe& AOrvaNFe) {
  namespace cx = caixas;
  using report::Align;
  using report::Box;
  // W is the width shared by the three bands and A the height of one row of cells: with the first
  // row at 20, the next start at 54 and 88 and the justification at 122.
  constexpr double W = 740, A = 34;
  const TRetInutNFe& ret = AOrvaNFe.InutNFe().RetInutNFe;
  report::Report r;
  r.title = "Inutilização";
  r.page = report::PageSetup::a4();  // the designed margins: the printer's are not read here

  report::Band titulo = cx::banda(report::BandKind::Title, "rlbTitulo", 86);
  titulo.boxes = {cx::moldura(0, 0, W, 80),
                  cx::rotulo("", "INUTILIZAÇÃO DE NUMERAÇÃO DA NF-E", 4, 6, W - 8, cx::fonte(nfTimesNewRoman, 16, true),
                             Align::Center),
                  cx::rotulo("", "Não possui valor fiscal, simples representação do fato indicado abaixo.", 4, 32,
                             W - 8, cx::fonte(nfTimesNewRoman, 13, false), Align::Center),
                  cx::rotulo("", "CONSULTE A AUTENTICIDADE NO SITE DA SEFAZ AUTORIZADORA.", 4, 54, W - 8,
                             cx::fonte(nfTimesNewRoman, 13, false), Align::Center)};
  r.bands.push_back(titulo);

  report::Band bloco = cx::banda(report::BandKind::Title, "rlbInutilizacao", 0);
  std::vector<Box>& c = bloco.boxes;
  c.push_back(cx::rotulo("", "INUTILIZAÇÃO DE NUMERAÇÃO", 6, 4, 400, cx::fonte(nfTimesNewRoman, 11, true)));
  // Writes a small caption and its value 10 below it, between x0 and x1 with 6 left free on the
  // left and 4 on the right: a cell from 0 to 100 has its texts from 6 to 96.
  auto celula = [&](const std::string& nome, const std::string& rot, const std::string& valor, double x0, double x1,
                    double topo, bool negrito = false) {
    c.push_back(cx::rotulo("", rot, x0 + 6, topo + 2, x1 - x0 - 10, cx::fonte(nfTimesNewRoman, 7, false)));
    c.push_back(cx::rotulo(nome, valor, x0 + 6, topo + 12, x1 - x0 - 10, cx::fonte(nfTimesNewRoman, 13, negrito)));
  };
  const double y1 = 20, y2 = y1 + A, y3 = y2 + A;
  // A receipt time of 0 means none was given, and the number then stands without a date.
  const std::string protocolo = ret.nProt + " " + (ret.dhRecbto == 0 ? "" : DateTimeToStr(ret.dhRecbto));
  celula("rllOrgao", "ORGÃO", std::to_string(ret.cUF), 0, 100, y1);
  celula("rllModelo", "MODELO", std::to_string(ret.Modelo), 100, 200, y1);
  celula("rllProtocolo", "Nº PROTOCOLO", protocolo, 200, 480, y1);
  // Any environment other than production prints as without fiscal value.
  celula("rllAmbiente", "AMBIENTE", ret.tpAmb == taProducao ? "PRODUÇÃO" : "HOMOLOGAÇÃO - SEM VALOR FISCAL", 480, W, y1,
         true);
  celula("rllSerie", "SÉRIE", std::to_string(ret.Serie), 0, 100, y2);
  celula("rllAno", "ANO", std::to_string(ret.ano), 100, 200, y2);
  celula("rllNumeracao", "NÚMERAÇÃO INUTILIZADA", std::to_string(ret.nNFIni) + " a " + std::to_string(ret.nNFFin), 200,
         480, y2);
  celula("rllStatus", "STATUS", std::to_string(ret.cStat) + " - " + ret.xMotivo, 0, W, y3);
  const double y4 = y3 + A;
  c.push_back(cx::rotulo("", "JUSTIFICATIVA", 6, y4 + 2, 300, cx::fonte(nfTimesNewRoman, 7, false)));
  c.push_back(
      cx::memo("rlmJustificativa", ret.xJust, 6, y4 + 12, 699, 87, cx::fonte(nfTimesNewRoman, 13, false), false));
  // The bottom follows the memo: 122 + 12 + 87 + 4 = 225, which makes the band 229 high.
  const double fundo = y4 + 12 + 87 + 4;
  // The frame needs the final height, so it is made last, yet it goes in front of the texts in the
  // list.
  c.insert(c.begin(), cx::moldura(0, 0, W, fundo));
  bloco.height = fundo + 4;
  r.bands.push_back(bloco);

  report::Band rodape = cx::banda(report::BandKind::PageFooter, "rlbRodape", 18);
  std::string credito;
  // With neither system nor user set the credit stays empty, without a lone dash.
  if (!AOwner.Sistema.empty() || !AOwner.Usuario.empty()) credito = AOwner.Sistema + " - " + AOwner.Usuario;
  rodape.boxes = {
      cx::horizontal(0, 1, W),
      cx::rotulo("", "DATA E HORA DA IMPRESSÃO: ", 0, 4, 300, cx::fonte(nfTimesNewRoman, 9, false)),
      cx::rotulo("rllCredito", credito, 300, 4, W - 300, cx::fonte(nfTimesNewRoman, 9, false), Align::Right)};
  r.bands.push_back(rodape);
  return r;
}

namespace {

report::JobInfo informacoesDaInutilizacao(const report::Report& r) {
  report::JobInfo info;
  info.title = r.title;
  info.creator = "Projeto Orva (Componente NF-e)";
  return info;
}

}  // namespace

void TfrmNFeDAInutRLRetrato::Imprimir(const TOrvaNFeDANFeRL& AOwner, TOrvaNFe& AOrvaNFe) {
  const report::Report r = RLNFeInut(AOwner, AOrvaNFe);
  ImprimirRelatorioDANFe(AOwner, r, informacoesDaInutilizacao(r));
}

void TfrmNFeDAInutRLRetrato::SavePDF(const TOrvaNFeDANFeRL& AOwner, TOrvaNFe& AOrvaNFe, const std::string& AFile) {
  const report::Report r = RLNFeInut(AOwner, AOrvaNFe);
  GravarRelatorioDANFePDF(r, informacoesDaInutilizacao(r), AFile);
}

}  // namespace talvora::fiscal
