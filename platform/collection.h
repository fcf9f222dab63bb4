// The platform's owned collection: a list of items that it creates, owns and
// frees, read by position. Copies are deep, so two documents never share an item,
// and an item keeps its address while others are added or removed around it.
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace talvora {

// An index outside the list.
class EListError : public std::out_of_range {
 public:
  explicit EListError(long long index)
      : std::out_of_range("List index out of bounds (" + std::to_string(index) + ")") {}
};

template <class T>
class TOwnedCollection {
  using Store = std::vector<std::unique_ptr<T>>;

  template <class Item, class Base>
  class Iter {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::remove_const_t<Item>;
    using difference_type = std::ptrdiff_t;
    using pointer = Item*;
    using reference = Item&;

    Iter() = default;
    explicit Iter(Base it) : it_(it) {}
    reference operator*() const { return **it_; }
    pointer operator->() const { return it_->get(); }
    Iter& operator++() {
      ++it_;
      return *this;
    }
    Iter operator++(int) { return Iter(it_++); }
    Iter& operator--() {
      --it_;
      return *this;
    }
    Iter operator--(int) { return Iter(it_--); }
    Iter& operator+=(difference_type n) {
      it_ += n;
      return *this;
    }
    Iter& operator-=(difference_type n) {
      it_ -= n;
      return *this;
    }
    friend Iter operator+(Iter a, difference_type n) { return a += n; }
    friend Iter operator+(difference_type n, Iter a) { return a += n; }
    friend Iter operator-(Iter a, difference_type n) { return a -= n; }
    friend difference_type operator-(const Iter& a, const Iter& b) { return a.it_ - b.it_; }
    reference operator[](difference_type n) const { return *it_[n]; }
    friend bool operator==(const Iter& a, const Iter& b) { return a.it_ == b.it_; }
    friend auto operator<=>(const Iter& a, const Iter& b) { return a.it_ <=> b.it_; }

   private:
    Base it_{};
  };

 public:
  using value_type = T;
  using iterator = Iter<T, typename Store::iterator>;
  using const_iterator = Iter<const T, typename Store::const_iterator>;

  TOwnedCollection() = default;
  TOwnedCollection(const TOwnedCollection& other) {
    items_.reserve(other.items_.size());
    for (const auto& item : other.items_) items_.push_back(std::make_unique<T>(*item));
  }
  TOwnedCollection(TOwnedCollection&&) noexcept = default;
  TOwnedCollection& operator=(const TOwnedCollection& other) {
    if (this != &other) {
      TOwnedCollection copy(other);
      items_.swap(copy.items_);
    }
    return *this;
  }
  TOwnedCollection& operator=(TOwnedCollection&&) noexcept = default;
  ~TOwnedCollection() = default;

  // Copies the other collection's items; the items held before are freed.
  void Assign(const TOwnedCollection& other) { *this = other; }

  // Appends a new item made by the item's constructor.
  T& Add() {
    items_.push_back(std::make_unique<T>());
    return *items_.back();
  }
  // A new item at `index` (0..Count), the later ones moving up.
  T& Insert(int index) {
    if (index < 0 || static_cast<size_t>(index) > items_.size()) throw EListError(index);
    return **items_.insert(items_.begin() + index, std::make_unique<T>());
  }
  void Delete(int index) { items_.erase(items_.begin() + checked(index)); }
  void Clear() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }

  T& Items(int index) { return *items_[checked(index)]; }
  const T& Items(int index) const { return *items_[checked(index)]; }
  T& operator[](int index) { return Items(index); }
  const T& operator[](int index) const { return Items(index); }
  // Copies `item` into the one at `index`; the list keeps its own object.
  void SetItem(int index, const T& item) { Items(index) = item; }

  iterator begin() { return iterator(items_.begin()); }
  iterator end() { return iterator(items_.end()); }
  const_iterator begin() const { return const_iterator(items_.begin()); }
  const_iterator end() const { return const_iterator(items_.end()); }

  friend bool operator==(const TOwnedCollection& a, const TOwnedCollection& b) {
    if (a.items_.size() != b.items_.size()) return false;
    for (size_t i = 0; i < a.items_.size(); ++i)
      if (!(*a.items_[i] == *b.items_[i])) return false;
    return true;
  }

 private:
  size_t checked(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= items_.size()) throw EListError(index);
    return static_cast<size_t>(index);
  }

  Store items_;
};

}  // namespace talvora
