// The import screen: fills the products and the state and municipality lists
// from the text files an installer puts into "ArquivosImportacoes". Each file
// is imported whole or not at all.
#pragma once

#include <QDialog>
#include <cstddef>

class QCheckBox;

namespace talvora::app {

inline constexpr const char* kArquivoNaoEncontrado = "Arquivo de importação não encontrado.";
inline constexpr const char* kPerguntaProdutos = "Deseja realmente realizar a importação de produtos?";
inline constexpr const char* kPerguntaUF = "Deseja realmente realizar a importação de UF?";
inline constexpr const char* kPerguntaMunicipios = "Deseja realmente realizar a importação de MUNICÍPIOS?";

class TProgressoImportacao;

class TviewImportacoes : public QDialog {
  Q_OBJECT

 public:
  explicit TviewImportacoes(QWidget* AOwner);

  void importarProdutos();
  void importarUF();
  void importarMunicipios();

  // The progress of the last import: lines done and all lines.
  std::size_t linhasFeitas() const;
  std::size_t linhasTotal() const;

 private:
  // Runs one import: asks, reads and checks the file, runs `importar` (given
  // the lines and the progress) in one transaction, shows the outcome; false
  // when nothing was stored.
  template <class Importar>
  bool executarImportacao(const char* arquivo, QCheckBox* marca, const char* pergunta, Importar importar);

  QCheckBox* ckProdutos_;
  QCheckBox* ckUF_;
  QCheckBox* ckMunicipios_;
  TProgressoImportacao* progresso_;
};

}  // namespace talvora::app
