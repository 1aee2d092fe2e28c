#pragma once
// Owning list of the document model: every repeated group of a fiscal
// document is one of these. The list owns its items; copying a list copies
// every item (a copy never shares an item with its origin).

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace pdv {

template <class T>
class TVIRiObjectList {
public:
    using Item = T;

    TVIRiObjectList() = default;
    TVIRiObjectList(const TVIRiObjectList& origem) { CopiaDe(origem); }
    TVIRiObjectList& operator=(const TVIRiObjectList& origem) {
        CopiaDe(origem);
        return *this;
    }
    TVIRiObjectList(TVIRiObjectList&&) noexcept = default;
    TVIRiObjectList& operator=(TVIRiObjectList&&) noexcept = default;
    ~TVIRiObjectList() = default;

    int Count() const { return static_cast<int>(itens_.size()); }
    bool empty() const { return itens_.empty(); }
    void Clear() { itens_.clear(); }

    void Delete(int index) {
        Verifica(index);
        itens_.erase(itens_.begin() + index);
    }

    // A new empty item placed at index (0 to Count).
    T& Insert(int index) {
        if (index < 0 || index > Count()) {
            ErroIndice(index);
        }
        auto it = itens_.insert(itens_.begin() + index, std::make_unique<T>());
        return **it;
    }

    // A new empty item appended at the end.
    T& NovoItem() {
        itens_.push_back(std::make_unique<T>());
        return *itens_.back();
    }
    T& AdicionarItem() { return NovoItem(); }

    T& ObterItem(int index) {
        Verifica(index);
        return *itens_[static_cast<std::size_t>(index)];
    }
    const T& ObterItem(int index) const {
        Verifica(index);
        return *itens_[static_cast<std::size_t>(index)];
    }
    T& operator[](int index) { return ObterItem(index); }
    const T& operator[](int index) const { return ObterItem(index); }

    // Puts an item at an existing index; the item that was there is released.
    void DefinirItem(int index, std::unique_ptr<T> item) {
        Verifica(index);
        if (!item) {
            throw std::invalid_argument("DefinirItem: item vazio");
        }
        itens_[static_cast<std::size_t>(index)] = std::move(item);
    }

    // Empties the list and appends a copy of every item of the origin.
    void CopiaDe(const TVIRiObjectList& origem) {
        if (this == &origem) {
            return;
        }
        std::vector<std::unique_ptr<T>> copia;
        copia.reserve(origem.itens_.size());
        for (const auto& item : origem.itens_) {
            copia.push_back(std::make_unique<T>(*item));
        }
        itens_ = std::move(copia);
    }

    // Iteration over the items themselves.
    template <class Base, class Ref>
    class Iterador {
    public:
        Iterador(Base it) : it_(it) {}
        Ref operator*() const { return **it_; }
        Iterador& operator++() {
            ++it_;
            return *this;
        }
        bool operator!=(const Iterador& o) const { return it_ != o.it_; }

    private:
        Base it_;
    };
    using iterator = Iterador<typename std::vector<std::unique_ptr<T>>::iterator, T&>;
    using const_iterator = Iterador<typename std::vector<std::unique_ptr<T>>::const_iterator, const T&>;
    iterator begin() { return iterator(itens_.begin()); }
    iterator end() { return iterator(itens_.end()); }
    const_iterator begin() const { return const_iterator(itens_.begin()); }
    const_iterator end() const { return const_iterator(itens_.end()); }

private:
    void Verifica(int index) const {
        if (index < 0 || index >= Count()) {
            ErroIndice(index);
        }
    }
    [[noreturn]] static void ErroIndice(int index) {
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    }

    std::vector<std::unique_ptr<T>> itens_;
};

// Gives a group class its CopiaDe: every field, owned group and list copied
// deeply into this object, which keeps its identity (members are filled in
// place, never replaced).
template <class T>
struct TGrupoNFe {
    void CopiaDe(const T& origem) { static_cast<T&>(*this) = origem; }
};

}  // namespace pdv
