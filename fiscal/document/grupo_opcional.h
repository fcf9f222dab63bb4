// A group of the document tree that most documents never carry (a vehicle, a
// fuel, a service tax...), held out of line so that an item without it costs a
// pointer instead of the whole group. It reads as a value: an absent group reads
// as a default-constructed one, writing through it brings it into being, copies
// are deep and comparison is by value, an absent group equal to a default one.
#pragma once

#include <memory>

namespace talvora::fiscal {

template <class T>
class TGrupoOpcional {
 public:
  TGrupoOpcional() = default;
  TGrupoOpcional(const TGrupoOpcional& outro) : FGrupo(outro.FGrupo ? std::make_unique<T>(*outro.FGrupo) : nullptr) {}
  TGrupoOpcional(TGrupoOpcional&&) noexcept = default;
  TGrupoOpcional& operator=(const TGrupoOpcional& outro) {
    if (this != &outro) FGrupo = outro.FGrupo ? std::make_unique<T>(*outro.FGrupo) : nullptr;
    return *this;
  }
  TGrupoOpcional& operator=(TGrupoOpcional&&) noexcept = default;
  ~TGrupoOpcional() = default;

  // Reading never brings the group into being: it shows the defaults.
  const T& operator*() const { return FGrupo ? *FGrupo : padrao(); }
  const T* operator->() const { return &**this; }

  T& operator*() {
    if (!FGrupo) FGrupo = std::make_unique<T>();
    return *FGrupo;
  }
  T* operator->() { return &**this; }

  // Whether the group was ever written (it may still hold only defaults).
  bool Presente() const { return FGrupo != nullptr; }

  friend bool operator==(const TGrupoOpcional& a, const TGrupoOpcional& b) {
    if (!a.FGrupo && !b.FGrupo) return true;
    return *a == *b;
  }

 private:
  static const T& padrao() {
    static const T grupo{};
    return grupo;
  }

  std::unique_ptr<T> FGrupo;
};

}  // namespace talvora::fiscal
