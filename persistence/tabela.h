// Entities: one class per table, derived from TTabela, describing its table
// once in a TClassTabela (table name, master-detail link, and its columns in
// declaration order with their flags, display information and bound members).
// Every persistence operation works on any entity from that description alone.
//
//   class TModelCaixa : public TTabela {
//    public:
//     int ID = 0;
//     std::string NOMECX;
//     TModelCaixa() = default;
//     explicit TModelCaixa(int ACod) { carregar(ACod); }
//     static const TClassTabela& Classe();
//     const TClassTabela& classe() const override { return Classe(); }
//   };
//   const TClassTabela& TModelCaixa::Classe() {
//     static const TClassTabela c = TDescricao<TModelCaixa>("CAIXA")
//         .chave("ID", &TModelCaixa::ID, IsSearch, {"id"})
//         .coluna("NOMECX", &TModelCaixa::NOMECX, IsSearch, {"", 30});
//     return c;
//   }
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "persistence/result_orm.h"
#include "persistence/value.h"
#include "platform/datetime.h"

namespace talvora::persistence {

class TTabela;

// Members of these types are date and time columns; both convert to and from
// the platform's TDateTime, so entity code reads and writes them as day counts.
struct TDate {
  TDateTime valor = 0;
  TDate() = default;
  TDate(TDateTime v) : valor(v) {}  // NOLINT: implicit on purpose
  operator TDateTime() const { return valor; }
};
struct TTime {
  TDateTime valor = 0;
  TTime() = default;
  TTime(TDateTime v) : valor(v) {}  // NOLINT
  operator TDateTime() const { return valor; }
};

// Column flags; a set of them is TPropertyFields (Required | IsSearch).
enum TPropertyField : unsigned { Unique = 1, Required = 2, NoInsert = 4, NoUpdate = 8, IsSearch = 16 };

class TPropertyFields {
 public:
  constexpr TPropertyFields() = default;
  constexpr TPropertyFields(TPropertyField f) : bits_(f) {}  // NOLINT: implicit on purpose
  constexpr bool has(TPropertyField f) const { return (bits_ & f) != 0; }
  constexpr unsigned bits() const { return bits_; }
  constexpr TPropertyFields operator|(TPropertyFields o) const { return TPropertyFields(bits_ | o.bits_); }
  bool isUnique() const { return has(Unique); }
  bool isRequired() const { return has(Required); }
  bool isNoInsert() const { return has(NoInsert); }
  bool isNoUpdate() const { return has(NoUpdate); }
  bool isSearch() const { return has(IsSearch); }

 private:
  constexpr explicit TPropertyFields(unsigned bits) : bits_(bits) {}
  unsigned bits_ = 0;
};
constexpr TPropertyFields operator|(TPropertyField a, TPropertyField b) { return TPropertyFields(a) | b; }

// Display information of a column: label, size of text columns (0 = not set),
// display format of floating columns, shown in grids.
struct TCamposInfo {
  TCamposInfo(std::string nomeField = {}, int size = 0, std::string mask = {}, bool visible = true)  // NOLINT
      : NomeField(std::move(nomeField)), Size(size), Mask(std::move(mask)), Visible(visible) {}
  std::string NomeField;
  int Size = 0;
  std::string Mask;
  bool Visible = true;

  const std::string& getDisplayField() const { return NomeField; }
  int getSizeField() const { return Size; }
  const std::string& getMaskField() const { return Mask; }
  bool getVisibleField() const { return Visible; }
};

// A display-only column looked up in another table.
struct TLookupField {
  std::string FnomeTabelaLookup;
  std::string FkeyField;
  std::string FLookupKey;
  std::string FResultField;
  std::string FDisplayLabel;
  int FSize = 0;
  int FColunaIndex = 0;
};

struct TMasterDetail {
  std::string FMasterTable;
  std::string FFieldMasterDetail;  // the master's column
  std::string FFieldDetail;        // the detail's referring column
};

// The kind of a property decides how it is read, written and bound.
enum class TTipoPropriedade { Integer, Int64, Text, Floating, Date, Time, DateTime };

struct TPropriedade {
  std::string nome;
  TTipoPropriedade tipo = TTipoPropriedade::Integer;
  bool mapeada = true;  // carries TCamposProperty: filled, inserted, updated, checked
  TPropertyFields flags;
  bool pk = false;       // carries TCamposPK
  bool autoInc = false;  // its TCamposPK answers IsAutoInc
  std::optional<TCamposInfo> info;
  std::optional<TLookupField> lookup;
  // Integers as long long, text as std::string, floating kinds as double.
  std::function<DbValue(const TTabela&)> ler;
  std::function<void(TTabela&, const DbValue&)> escrever;
};

// The description of one entity class: what the framework knows of it without
// an instance (a class reference where an operation takes a class).
class TClassTabela {
 public:
  const std::string& nomeClasse() const { return nomeClasse_; }
  const std::string& nomeTabela() const { return nomeTabela_; }
  const std::optional<TMasterDetail>& masterDetail() const { return master_; }
  const std::vector<TPropriedade>& propriedades() const { return props_; }
  const TPropriedade* propriedade(std::string_view nome) const;  // exact name
  // A new empty entity of this class (none for an abstract base).
  std::unique_ptr<TTabela> criar() const { return fabrica_ ? fabrica_() : nullptr; }
  // What the framework derives once from the description and keeps with it
  // (the shaped result fields, per driver).
  std::shared_ptr<const void>& cache(size_t slot) const { return cache_.at(slot); }

 private:
  template <class T>
  friend class TDescricao;
  std::string nomeClasse_;
  std::string nomeTabela_;
  std::optional<TMasterDetail> master_;
  std::vector<TPropriedade> props_;
  std::function<std::unique_ptr<TTabela>()> fabrica_;
  mutable std::array<std::shared_ptr<const void>, 2> cache_;
};

// Builds the description of entity class T, columns in declaration order.
// Members of a base class of T may be listed too, and `herda` appends the
// columns of a base class's own description (inherited columns come last).
template <class T>
class TDescricao {
 public:
  explicit TDescricao(std::string nomeTabela, std::string nomeClasse = {}) {
    c_.nomeTabela_ = std::move(nomeTabela);
    c_.nomeClasse_ = std::move(nomeClasse);
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
      c_.fabrica_ = [] { return std::unique_ptr<TTabela>(std::make_unique<T>()); };
  }

  // The key column: an integer generated by the database unless autoInc is false.
  template <class C, class M>
  TDescricao& chave(std::string nome, M C::*membro, TPropertyFields flags = {}, TCamposInfo info = {},
                    bool autoInc = true) {
    coluna(std::move(nome), membro, flags, std::move(info));
    c_.props_.back().pk = true;
    c_.props_.back().autoInc = autoInc;
    return *this;
  }

  template <class C, class M>
  TDescricao& coluna(std::string nome, M C::*membro, TPropertyFields flags = {}, TCamposInfo info = {}) {
    static_assert(std::is_base_of_v<C, T>, "the member must belong to the entity or one of its bases");
    TPropriedade p;
    p.nome = std::move(nome);
    p.tipo = tipoDe<M>();
    p.flags = flags;
    p.info = std::move(info);
    p.ler = [membro](const TTabela& t) -> DbValue { return paraValor(static_cast<const T&>(t).*membro); };
    p.escrever = [membro](TTabela& t, const DbValue& v) { deValor(static_cast<T&>(t).*membro, v); };
    c_.props_.push_back(std::move(p));
    return *this;
  }

  // A double member that holds a date and a time of day.
  template <class C>
  TDescricao& dataHora(std::string nome, double C::*membro, TPropertyFields flags = {}, TCamposInfo info = {}) {
    coluna(std::move(nome), membro, flags, std::move(info));
    c_.props_.back().tipo = TTipoPropriedade::DateTime;
    return *this;
  }

  // The last column listed is a property without TCamposProperty: shaped in
  // results but never filled, inserted, updated or checked.
  TDescricao& semMapeamento() {
    c_.props_.back().mapeada = false;
    return *this;
  }
  // The last column listed is shown from a lookup in another table; it is
  // display-only, never filled, stored or checked.
  TDescricao& lookup(TLookupField l) {
    c_.props_.back().lookup = std::move(l);
    c_.props_.back().mapeada = false;
    return *this;
  }

  TDescricao& masterDetail(std::string masterTable, std::string fieldMasterTable, std::string fieldDetail) {
    c_.master_ = TMasterDetail{std::move(masterTable), std::move(fieldMasterTable), std::move(fieldDetail)};
    return *this;
  }

  TDescricao& herda(const TClassTabela& base) {
    for (const auto& p : base.propriedades()) c_.props_.push_back(p);
    return *this;
  }

  operator TClassTabela() const { return c_; }  // NOLINT: implicit on purpose

 private:
  template <class M>
  static constexpr TTipoPropriedade tipoDe() {
    if constexpr (std::is_same_v<M, TDate>)
      return TTipoPropriedade::Date;
    else if constexpr (std::is_same_v<M, TTime>)
      return TTipoPropriedade::Time;
    else if constexpr (std::is_same_v<M, std::string>)
      return TTipoPropriedade::Text;
    else if constexpr (std::is_floating_point_v<M>)
      return TTipoPropriedade::Floating;
    else if constexpr (std::is_integral_v<M> && sizeof(M) <= 4)
      return TTipoPropriedade::Integer;
    else if constexpr (std::is_integral_v<M>)
      return TTipoPropriedade::Int64;
    else
      static_assert(sizeof(M) == 0, "column members are integers, std::string, double, TDate or TTime");
  }
  template <class M>
  static DbValue paraValor(const M& m) {
    if constexpr (std::is_same_v<M, std::string>)
      return m;
    else if constexpr (std::is_same_v<M, TDate> || std::is_same_v<M, TTime>)
      return m.valor;
    else if constexpr (std::is_floating_point_v<M>)
      return static_cast<double>(m);
    else
      return static_cast<long long>(m);
  }
  template <class M>
  static void deValor(M& m, const DbValue& v) {
    if constexpr (std::is_same_v<M, std::string>)
      m = valueAsString(v, TFieldType::ftString);
    else if constexpr (std::is_same_v<M, TDate> || std::is_same_v<M, TTime>)
      m.valor = valueAsFloat(v);
    else if constexpr (std::is_floating_point_v<M>)
      m = static_cast<M>(valueAsFloat(v));
    else
      m = static_cast<M>(valueAsInteger(v));
  }

  TClassTabela c_;
};

// The base of every entity. The operations use the single data-access object.
class TTabela {
 public:
  virtual ~TTabela() = default;

  // The description of the entity's class.
  virtual const TClassTabela& classe() const = 0;
  // The key value: the key column (the last of them) read as an integer;
  // entities without a key override it.
  virtual int _getID() const;

  // Required-field check, INSERT, commit; false (nothing stored) when a
  // required column is missing or no row was inserted.
  virtual bool _insert();
  // The same, answering the rows inserted.
  virtual TResultORM _insertORM();
  // UPDATE by key, commit; whether a row was changed.
  virtual bool _update();
  // DELETE by key, commit; true when exactly one row went.
  bool _delete();
  // INSERT without the required-field check, commit; the key the database generated.
  int _insert2_0();
  // Takes the values of the result's current row.
  void _fillFromResult(const TResultORM& ARes);

 protected:
  TTabela() = default;
  TTabela(const TTabela&) = default;
  TTabela& operator=(const TTabela&) = default;
  // Loads the entity by key (the constructor by key of each entity calls it).
  void carregar(int ACod);
};

// Where any entity class may come.
using iTabela = TTabela;

}  // namespace talvora::persistence
