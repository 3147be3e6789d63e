// Implements platform/dos/short_names.h.
#include "platform/dos/short_names.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "console/ascii_case.h"

namespace talliver::dos::host {

namespace {

constexpr std::size_t BASE_MAX = 8;
constexpr std::size_t EXT_MAX = 3;
// "~" and up to six digits leave one character of the base.
constexpr int TILDE_MAX = 999999;

// The characters a short name may hold: upper-case letters, digits and
// these, looked up in a table of all 256 (every character of every long
// name is asked after).
constexpr std::array<bool, 256> SHORT_NAME_CHARS = [] {
    std::array<bool, 256> table{};
    for (int c = 'A'; c <= 'Z'; ++c) table[static_cast<std::size_t>(c)] = true;
    for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = true;
    for (const char* p = "!#$%&'()-@^_`{}~"; *p; ++p) table[static_cast<unsigned char>(*p)] = true;
    return table;
}();

bool is_short_name_char(char c) {
    return SHORT_NAME_CHARS[static_cast<unsigned char>(c)];
}

// A short text in place: a part of an alias basis, or a key made of them.
template <std::size_t N> struct Chars {
    char text[N] = {};
    std::uint8_t size = 0;
    std::string_view view() const { return {text, size}; }
    void push_back(char c) { text[size++] = c; }
};

// One part (base or extension) of an alias basis: upper case, blanks and dots
// dropped, refused characters as "_". lossy records whether anything but the
// letter case changed. An alias keeps at most keep characters of the part,
// and a part longer than that is lossy whatever follows, so the part ends
// one character past keep: long names (a CD's hundred thousand of them) cost
// no allocation each.
template <std::size_t N>
void basis_part(std::string_view raw, std::size_t keep, bool& lossy, Chars<N>& out) {
    static_assert(N > BASE_MAX);
    for (std::size_t i = 0; i < raw.size() && out.size <= keep; ++i) {
        const char c = raw[i];
        if (c == ' ' || c == '.') {
            lossy = true;
            continue;
        }
        const char u = ascii_upper(c);
        if (is_short_name_char(u)) {
            out.push_back(u);
            continue;
        }
        out.push_back('_');
        lossy = true;
        // A character of several UTF-8 bytes is still one character.
        if (static_cast<unsigned char>(c) >= 0xC0)
            while (i + 1 < raw.size() && (static_cast<unsigned char>(raw[i + 1]) & 0xC0) == 0x80)
                ++i;
    }
}

struct Basis {
    Chars<BASE_MAX + 2> base;  // one past what an alias keeps, and room for one more
    Chars<BASE_MAX + 2> ext;
    bool lossy = false;
};

// Written into b as it stands (a new Basis): the vector's own element, so
// that the bytes are not copied again just after they were written.
void make_basis(std::string_view name, Basis& b) {
    const std::size_t first = name.find_first_not_of('.');
    if (first != 0) b.lossy = true;
    name = first == std::string_view::npos ? std::string_view{} : name.substr(first);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        basis_part(name, BASE_MAX, b.lossy, b.base);
    } else {
        basis_part(name.substr(0, dot), BASE_MAX, b.lossy, b.base);
        basis_part(name.substr(dot + 1), EXT_MAX, b.lossy, b.ext);
        if (b.ext.size == 0) b.lossy = true;
    }
    if (b.ext.size > EXT_MAX) {
        b.ext.size = EXT_MAX;
        b.lossy = true;
    }
    if (b.base.size > BASE_MAX) b.lossy = true;
    if (b.base.size == 0) {
        b.base.push_back('_');
        b.lossy = true;
    }
}

std::size_t hash_of(std::string_view name) {
    return static_cast<std::size_t>(XXH3_64bits(name.data(), name.size()));
}

// The names already given in one directory: an open-addressing set of views
// (one allocation for the whole directory, none per name).
class NameSet {
public:
    explicit NameSet(std::size_t expected) {
        std::size_t capacity = 16;
        while (capacity < expected * 2 + 2) capacity *= 2;
        slots_.resize(capacity);
    }
    bool contains(std::string_view name) const { return !slots_[probe(name)].empty(); }
    void insert(std::string_view name) { insert_new(name); }
    // Inserts the name unless it is there already: false then.
    bool insert_new(std::string_view name) {
        std::string_view& slot = slots_[probe(name)];
        if (!slot.empty()) return false;
        slot = name;
        if (++size_ * 2 > slots_.size()) grow();
        return true;
    }

private:
    std::size_t probe(std::string_view name) const {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = hash_of(name) & mask;
        while (!slots_[i].empty() && slots_[i] != name) i = (i + 1) & mask;
        return i;
    }
    void grow() {
        std::vector<std::string_view> old(slots_.size() * 2);
        old.swap(slots_);
        for (std::string_view name : old)
            if (!name.empty()) slots_[probe(name)] = name;
    }
    std::vector<std::string_view> slots_;
    std::size_t size_ = 0;
};

// How many names share each key: an open-addressing table of keys held in
// place, sized once for the directory.
template <typename Key> class KeyCounts {
public:
    explicit KeyCounts(std::size_t expected) {
        std::size_t capacity = 16;
        while (capacity < expected * 2 + 2) capacity *= 2;
        slots_.resize(capacity);
    }
    // The key's count, made 0 when the key is new; it stays where it is.
    int& operator[](const Key& key) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = key.hash() & mask;
        while (slots_[i].used && !(slots_[i].key == key)) i = (i + 1) & mask;
        if (!slots_[i].used) {
            slots_[i].used = true;
            slots_[i].key = key;
        }
        return slots_[i].count;
    }

private:
    struct Slot {
        Key key;
        int count = 0;
        bool used = false;
    };
    std::vector<Slot> slots_;
};

ShortName to_short(std::string_view text) {
    ShortName out{};
    const std::size_t n = std::min(text.size(), out.size() - 1);
    std::memcpy(out.data(), text.data(), n);
    return out;
}

std::string join(std::string_view base, std::string_view ext) {
    std::string s(base);
    if (!ext.empty()) {
        s.push_back('.');
        s.append(ext);
    }
    return s;
}

// What a name needs besides being kept as it is.
enum class Kind : std::uint8_t {
    named,       // kept, or upper-cased
    case_taken,  // its upper-case form belongs to another name
    lossy,       // letters dropped, changed or cut
};

// The readable alias keeps this much of the base before "~1".
constexpr std::size_t PREFIX_MAX = 6;

// The names whose readable aliases would differ only in their number: the
// base's first six characters and the extension, each held in a word with
// the bytes past its length zero (no character of a basis is 0, so the
// words are alike exactly where the parts are). Made from words read out of
// the basis, not character by character, and hashed from the words.
struct PrefixKey {
    std::uint64_t base = 0;
    std::uint32_t ext = 0;
    bool operator==(const PrefixKey& other) const { return base == other.base && ext == other.ext; }
    std::size_t hash() const {
        std::uint64_t h =
            base * 0x9E3779B97F4A7C15ull ^ (std::uint64_t{ext} + 1) * 0xC2B2AE3D27D4EB4Full;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

// The first n bytes of a word read from memory, the rest zero.
template <typename Word> Word first_bytes(Word word, std::size_t n) {
    if (n >= sizeof(Word)) return word;
    const Word keep = static_cast<Word>((Word{1} << (8 * n)) - 1);
    if constexpr (std::endian::native == std::endian::little)
        return word & keep;
    else
        return word & static_cast<Word>(keep << (8 * (sizeof(Word) - n)));
}

PrefixKey prefix_key(const Basis& b) {
    static_assert(sizeof b.base.text >= 8 && sizeof b.ext.text >= 4 && EXT_MAX < 4);
    PrefixKey key;
    std::memcpy(&key.base, b.base.text, 8);
    std::memcpy(&key.ext, b.ext.text, 4);
    key.base = first_bytes(key.base, std::min<std::size_t>(b.base.size, PREFIX_MAX));
    key.ext = first_bytes(key.ext, b.ext.size);
    return key;
}

// Four hex digits from the whole host name: FNV-1a, folded to 16 bits. A
// fixed function of the bytes, so every run on every machine gives the same.
// Written after the two characters of the base already in stem.
void hash_digits(std::string_view name, Chars<BASE_MAX>& stem) {
    std::uint32_t h = 2166136261u;
    for (char c : name) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    const unsigned folded = (h ^ (h >> 16)) & 0xFFFFu;
    constexpr char HEX[] = "0123456789ABCDEF";
    for (int k = 0; k < 4; ++k) stem.push_back(HEX[folded >> (12 - 4 * k) & 0xF]);
}

}  // namespace

std::string dos_upper(std::string_view text) {
    return ascii_upper(text);
}

bool same_dos_name(std::string_view a, std::string_view b) {
    return ascii_same(a, b);
}

bool is_valid_short_name(std::string_view name) {
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext =
        dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    if (base.empty() || base.size() > BASE_MAX || ext.size() > EXT_MAX) return false;
    if (dot != std::string_view::npos && ext.empty()) return false;
    for (std::string_view part : {base, ext})
        for (char c : part)
            if (!is_short_name_char(c)) return false;
    return true;
}

std::vector<ShortName> assign_short_names(std::span<const std::string_view> names) {
    std::vector<ShortName> out(names.size());
    std::vector<Kind> kind(names.size(), Kind::named);
    // Views into out (sized once, so they stay put) or into names.
    NameSet taken(names.size());

    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!is_valid_short_name(names[i])) {
            kind[i] = Kind::lossy;
            continue;
        }
        out[i] = to_short(names[i]);
        taken.insert(names[i]);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (kind[i] == Kind::named || names[i].size() > out[i].size() - 1) continue;
        ShortName upper_name = to_short(names[i]);
        for (char& c : upper_name) c = ascii_upper(c);
        const std::string_view view(upper_name.data(), names[i].size());
        if (!is_valid_short_name(view)) continue;
        if (taken.contains(view)) {
            kind[i] = Kind::case_taken;
            continue;
        }
        out[i] = upper_name;
        taken.insert(std::string_view(out[i].data(), names[i].size()));
        kind[i] = Kind::named;
    }

    // How many lossy names share each readable prefix. Only they count: a
    // name that lost its upper-case form to another never joins a prefix,
    // so a name added beside it cannot turn a third name's alias over.
    std::vector<Basis> bases(names.size());
    // Each lossy name keeps its prefix's count (the table is sized once, so
    // the counts stay put), so that its key is made and looked up once.
    KeyCounts<PrefixKey> sharing(names.size());
    std::vector<const int*> shared_by(names.size(), nullptr);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (kind[i] != Kind::named) make_basis(names[i], bases[i]);
    // Apart from the bases, so that their bytes are written before the keys
    // read them as words.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (kind[i] != Kind::lossy) continue;
        int& count = sharing[prefix_key(bases[i])];
        ++count;
        shared_by[i] = &count;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (kind[i] == Kind::named) continue;
        const Basis& b = bases[i];
        const bool alone = kind[i] == Kind::lossy && *shared_by[i] == 1;
        Chars<BASE_MAX> stem;
        for (char c : b.base.view().substr(0, alone ? PREFIX_MAX : 2)) stem.push_back(c);
        if (!alone) hash_digits(names[i], stem);
        // Each try is written where the alias stays, and kept once it is free:
        // at most 8 characters of base and "~N", a dot and 3 of extension.
        ShortName& alias = out[i];
        for (int n = 1; n <= TILDE_MAX; ++n) {
            char suffix[8] = {'~'};
            const std::size_t suffix_length = static_cast<std::size_t>(
                std::to_chars(suffix + 1, std::end(suffix), n).ptr - suffix);
            const std::size_t keep = std::min<std::size_t>(stem.size, BASE_MAX - suffix_length);
            alias = {};
            std::memcpy(alias.data(), stem.text, keep);
            std::memcpy(alias.data() + keep, suffix, suffix_length);
            std::size_t length = keep + suffix_length;
            if (b.ext.size != 0) {
                alias[length++] = '.';
                std::memcpy(alias.data() + length, b.ext.text, b.ext.size);
                length += b.ext.size;
            }
            if (taken.insert_new(std::string_view(alias.data(), length))) break;
        }
    }
    return out;
}

bool creation_name(std::string_view component, std::string& host_name) {
    const std::size_t dot = component.find('.');
    std::string_view base = component.substr(0, dot);
    std::string_view ext =
        dot == std::string_view::npos ? std::string_view{} : component.substr(dot + 1);
    if (base.empty()) return false;
    base = base.substr(0, std::min(base.size(), BASE_MAX));
    ext = ext.substr(0, std::min(ext.size(), EXT_MAX));
    host_name = dos_upper(join(base, ext));
    return is_valid_short_name(host_name);
}

FcbName fcb_form(std::string_view name) {
    FcbName out;
    out.fill(' ');
    if (name == "." || name == "..") {
        std::memcpy(out.data(), name.data(), name.size());
        return out;
    }
    const std::size_t dot = name.rfind('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext =
        dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    auto fill = [&](std::string_view part, std::size_t at, std::size_t width) {
        for (std::size_t k = 0; k < part.size() && k < width; ++k) {
            if (part[k] == '*') {
                std::fill(out.begin() + static_cast<long>(at + k),
                          out.begin() + static_cast<long>(at + width), '?');
                return;
            }
            out[at + k] = ascii_upper(part[k]);
        }
    };
    fill(base, 0, BASE_MAX);
    fill(ext, BASE_MAX, EXT_MAX);
    return out;
}

bool fcb_matches(const FcbName& pattern, const FcbName& name) {
    for (std::size_t k = 0; k < pattern.size(); ++k)
        if (pattern[k] != '?' && pattern[k] != ascii_upper(name[k])) return false;
    return true;
}

}  // namespace talliver::dos::host
