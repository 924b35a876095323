// The full path of a column item, held as its folder and its name. The items listed from one
// folder share one store: it holds the folder once and their names packed in blocks, so a
// million items cost no heap block each and no copy of their folder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class TTitleStore;

class TItemTitle
{
public:
    TItemTitle() = default;
    // The title of a full path, split after its last '/' that does not end it.
    explicit TItemTitle(std::string_view full);
    TItemTitle &operator=(std::string_view full) { return *this = TItemTitle(full); }
    TItemTitle &operator=(const std::string &full) { return *this = TItemTitle(std::string_view(full)); }
    TItemTitle &operator=(const char *full) { return *this = TItemTitle(std::string_view(full)); }
    TItemTitle(const TItemTitle &other) noexcept;
    TItemTitle(TItemTitle &&other) noexcept;
    TItemTitle &operator=(const TItemTitle &other) noexcept;
    TItemTitle &operator=(TItemTitle &&other) noexcept;
    ~TItemTitle();

    // The folder with its closing '/' (empty when the title holds none) and the name after it.
    std::string_view Folder() const;
    std::string_view Name() const { return std::string_view(Name_ ? Name_ : ""); }
    // The bytes from offset from: contiguous when from is at least the folder's length.
    std::string_view After(std::size_t from) const;
    std::size_t size() const { return Folder().size() + Name().size(); }
    bool empty() const { return size() == 0; }
    char back() const;
    bool EndsWith(std::string_view end) const;
    bool StartsWith(std::string_view start) const;

    std::string Full() const;
    operator std::string() const { return Full(); } // NOLINT(google-explicit-constructor)

    // Byte by byte, as the full paths compare.
    int Compare(const TItemTitle &other) const;
    int Compare(std::string_view other) const;
    friend bool operator==(const TItemTitle &a, const TItemTitle &b) { return a.Compare(b) == 0; }
    friend bool operator==(const TItemTitle &a, std::string_view b) { return a.Compare(b) == 0; }
    friend bool operator==(const TItemTitle &a, const std::string &b) { return a.Compare(b) == 0; }
    friend bool operator==(const TItemTitle &a, const char *b) { return a.Compare(b) == 0; }
    friend bool operator<(const TItemTitle &a, const TItemTitle &b) { return a.Compare(b) < 0; }
    friend std::string operator+(const TItemTitle &a, std::string_view b) { return a.Full().append(b); }
    friend std::string operator+(std::string_view a, const TItemTitle &b);

private:
    friend class TTitleMaker;
    TItemTitle(TTitleStore *store, const char *name) noexcept;
    TTitleStore *Store = nullptr;
    const char *Name_ = nullptr;
};

// Makes the titles of the entries of one folder, on one thread at a time.
class TTitleMaker
{
public:
    explicit TTitleMaker(std::string_view folder);
    ~TTitleMaker();
    TTitleMaker(const TTitleMaker &) = delete;
    TTitleMaker &operator=(const TTitleMaker &) = delete;

    TItemTitle Make(const char *name, std::size_t length);

private:
    TTitleStore *Store;
};
