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

// What each byte becomes in an alias basis: itself upper-cased where a short
// name may hold it, "_" where it is refused, 0 where it is dropped (blanks
// and dots). One lookup a byte: every character of every long name passes.
constexpr std::array<char, 256> BASIS_CHARS = [] {
    std::array<char, 256> table{};
    for (int c = 0; c < 256; ++c) {
        const char u = ascii_upper(static_cast<char>(c));
        table[static_cast<std::size_t>(c)] =
            SHORT_NAME_CHARS[static_cast<unsigned char>(u)] ? u : '_';
    }
    table[' '] = table['.'] = 0;
    return table;
}();

// The readable alias keeps this much of the base before "~1", the hashed
// one two characters; no alias keeps more.
constexpr std::size_t PREFIX_MAX = 6;

// One part (base or extension) of an alias basis: upper case, blanks and dots
// dropped, refused characters as "_", and no more than the keep characters
// an alias can hold of it: long names (a CD's hundred thousand of them) are
// read no further, and cost no allocation each.
template <std::size_t N> void basis_part(std::string_view raw, std::size_t keep, Chars<N>& out) {
    std::size_t size = 0;
    for (std::size_t i = 0; i < raw.size() && size < keep; ++i) {
        const char c = raw[i];
        const char b = BASIS_CHARS[static_cast<unsigned char>(c)];
        if (b == 0) continue;
        out.text[size++] = b;
        // A character of several UTF-8 bytes is still one character.
        if (static_cast<unsigned char>(c) >= 0xC0)
            while (i + 1 < raw.size() && (static_cast<unsigned char>(raw[i + 1]) & 0xC0) == 0x80)
                ++i;
    }
    out.size = static_cast<std::uint8_t>(size);
}

// Room for whole words: the prefix key reads the parts eight and four bytes
// at a time.
static_assert(PREFIX_MAX <= 8 && EXT_MAX < 4);
struct Basis {
    Chars<8> base;
    Chars<4> ext;
};

// Written into b as it stands (a new Basis): the vector's own element, so
// that the bytes are not copied again just after they were written.
void make_basis(std::string_view name, Basis& b) {
    const std::size_t first = name.find_first_not_of('.');
    name = first == std::string_view::npos ? std::string_view{} : name.substr(first);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        basis_part(name, PREFIX_MAX, b.base);
    } else {
        basis_part(name.substr(0, dot), PREFIX_MAX, b.base);
        basis_part(name.substr(dot + 1), EXT_MAX, b.ext);
    }
    if (b.base.size == 0) b.base.push_back('_');
}

// Bytes as a number, the first byte lowest, and back: the words names are
// compared, counted and put together in, alike on every machine.
template <typename Word> Word le_word(const char* bytes) {
    Word w;
    std::memcpy(&w, bytes, sizeof w);
    if constexpr (std::endian::native == std::endian::big) {
        Word v = 0;
        for (std::size_t k = 0; k < sizeof w; ++k)
            v |= ((w >> (8 * k)) & 0xFF) << (8 * (sizeof w - 1 - k));
        w = v;
    }
    return w;
}

template <typename Word> void put_le_word(char* bytes, Word w) {
    if constexpr (std::endian::native == std::endian::little)
        std::memcpy(bytes, &w, sizeof w);
    else
        for (std::size_t k = 0; k < sizeof w; ++k) bytes[k] = static_cast<char>(w >> (8 * k));
}

// A name given in a directory (at most 12 bytes: every kept name, upper-cased
// name and alias is an 8.3 one) as two words read from its ShortName, whose
// bytes past the name are 0. No character of such a name is 0, so the words
// are equal exactly where the names are.
struct NameKey {
    std::uint64_t low = 0;
    std::uint32_t high = 0;
    bool operator==(const NameKey& other) const { return low == other.low && high == other.high; }
    bool empty() const { return low == 0; }
    std::size_t hash() const {
        const std::uint64_t h =
            low * 0x9E3779B97F4A7C15ull ^ (std::uint64_t{high} + 1) * 0xC2B2AE3D27D4EB4Full;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

NameKey name_key(const ShortName& name) {
    static_assert(sizeof(ShortName) >= 12);
    return {le_word<std::uint64_t>(name.data()), le_word<std::uint32_t>(name.data() + 8)};
}

// The room of an open-addressing table: a power of two at least twice what
// it is to hold.
std::size_t table_size(std::size_t expected) {
    std::size_t capacity = 16;
    while (capacity < expected * 2 + 2) capacity *= 2;
    return capacity;
}

// The names already given in one directory: an open-addressing set of their
// keys in slots the caller keeps from one directory to the next.
class NameSet {
public:
    NameSet(std::vector<NameKey>& slots, std::size_t expected) : slots_(slots) {
        slots_.assign(table_size(expected), NameKey{});
    }
    bool contains(const NameKey& name) const { return !slots_[probe(name)].empty(); }
    void insert(const NameKey& name) { insert_new(name); }
    // Inserts the name unless it is there already: false then.
    bool insert_new(const NameKey& name) {
        NameKey& slot = slots_[probe(name)];
        if (!slot.empty()) return false;
        slot = name;
        if (++size_ * 2 > slots_.size()) grow();
        return true;
    }

private:
    std::size_t probe(const NameKey& name) const {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = name.hash() & mask;
        while (!slots_[i].empty() && !(slots_[i] == name)) i = (i + 1) & mask;
        return i;
    }
    void grow() {
        std::vector<NameKey> old(slots_.size() * 2);
        old.swap(slots_);
        for (const NameKey& name : old)
            if (!name.empty()) slots_[probe(name)] = name;
    }
    std::vector<NameKey>& slots_;
    std::size_t size_ = 0;
};

// How many names share each key: an open-addressing table of keys held in
// place, sized once for the directory, in slots the caller keeps.
template <typename Key> class KeyCounts {
public:
    struct Slot {
        Key key;
        int count = 0;
        bool used = false;
    };
    KeyCounts(std::vector<Slot>& slots, std::size_t expected) : slots_(slots) {
        slots_.assign(table_size(expected), Slot{});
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
    std::vector<Slot>& slots_;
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

// The first n bytes of a word (first byte lowest), the rest zero.
template <typename Word> Word first_bytes(Word word, std::size_t n) {
    if (n >= sizeof(Word)) return word;
    return word & static_cast<Word>((Word{1} << (8 * n)) - 1);
}

PrefixKey prefix_key(const Basis& b) {
    static_assert(sizeof b.base.text >= 8 && sizeof b.ext.text >= 4 && EXT_MAX < 4);
    return {first_bytes(le_word<std::uint64_t>(b.base.text), b.base.size),
            first_bytes(le_word<std::uint32_t>(b.ext.text), b.ext.size)};
}

// The four hex digits of an alias from the whole host name: FNV-1a, folded
// to 16 bits. A fixed function of the bytes, so every run on every machine
// gives the same.
constexpr std::uint32_t FNV_START = 2166136261u;
constexpr std::uint32_t FNV_PRIME = 16777619u;

std::uint16_t folded(std::uint32_t h) {
    return static_cast<std::uint16_t>((h ^ (h >> 16)) & 0xFFFFu);
}

std::uint32_t fnv_from(std::uint32_t h, std::string_view bytes) {
    for (char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * FNV_PRIME;
    return h;
}

// The folded hashes of the names at the places given, four names at a time
// along their common length: each hash is a chain of one multiply a byte,
// and four chains side by side keep the multiplier busy.
void fold_hashes(std::span<const std::string_view> names, std::span<const std::uint32_t> at,
                 std::vector<std::uint16_t>& hashes) {
    std::size_t k = 0;
    for (; k + 4 <= at.size(); k += 4) {
        const std::string_view n[4] = {names[at[k]], names[at[k + 1]], names[at[k + 2]],
                                       names[at[k + 3]]};
        const std::size_t common = std::min({n[0].size(), n[1].size(), n[2].size(), n[3].size()});
        std::uint32_t h0 = FNV_START, h1 = FNV_START, h2 = FNV_START, h3 = FNV_START;
        for (std::size_t j = 0; j < common; ++j) {
            h0 = (h0 ^ static_cast<unsigned char>(n[0][j])) * FNV_PRIME;
            h1 = (h1 ^ static_cast<unsigned char>(n[1][j])) * FNV_PRIME;
            h2 = (h2 ^ static_cast<unsigned char>(n[2][j])) * FNV_PRIME;
            h3 = (h3 ^ static_cast<unsigned char>(n[3][j])) * FNV_PRIME;
        }
        hashes[at[k]] = folded(fnv_from(h0, n[0].substr(common)));
        hashes[at[k + 1]] = folded(fnv_from(h1, n[1].substr(common)));
        hashes[at[k + 2]] = folded(fnv_from(h2, n[2].substr(common)));
        hashes[at[k + 3]] = folded(fnv_from(h3, n[3].substr(common)));
    }
    for (; k < at.size(); ++k) hashes[at[k]] = folded(fnv_from(FNV_START, names[at[k]]));
}

// The hash's digits as an alias spells them, upper-case hex, the first
// digit lowest.
std::uint64_t hex_word(std::uint16_t hash) {
    std::uint64_t word = 0;
    for (int k = 0; k < 4; ++k) {
        const unsigned digit = hash >> (12 - 4 * k) & 0xF;
        word |= std::uint64_t{digit < 10 ? '0' + digit : 'A' + digit - 10} << (8 * k);
    }
    return word;
}

// "~N" as a word, first byte lowest; its length in length.
std::uint64_t tilde_word(int n, std::size_t& length) {
    if (n == 1) {
        length = 2;
        return '~' | std::uint64_t{'1'} << 8;
    }
    char text[8] = {'~'};
    length = static_cast<std::size_t>(std::to_chars(text + 1, std::end(text), n).ptr - text);
    std::uint64_t word = 0;
    for (std::size_t k = 0; k < length; ++k)
        word |= std::uint64_t{static_cast<unsigned char>(text[k])} << (8 * k);
    return word;
}

// An alias of at most 12 bytes, put together in two words (first byte
// lowest): a try is made, looked up and kept without its bytes being
// written and read back.
using AliasWord = unsigned __int128;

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

namespace {

// The tables of one directory's aliases, kept from one directory to the next
// (a CD's thousand directories, a tree's every directory on each thread
// that lists them), so that each is neither allocated nor met in fresh
// pages again.
struct AliasTables {
    std::vector<Kind> kind;
    std::vector<NameKey> taken;
    std::vector<Basis> bases;
    std::vector<PrefixKey> prefixes;
    std::vector<KeyCounts<PrefixKey>::Slot> sharing;
    std::vector<const int*> shared_by;
    std::vector<std::uint32_t> hashed;  // the places of the names with hashed aliases
    std::vector<std::uint16_t> hashes;
};

// A directory of more names than this gives its tables back afterwards
// rather than keeping them for the thread's next one: the tables take about
// 125 bytes a name, and each of a tree walk's reading threads keeps its own.
constexpr std::size_t KEPT_NAMES = 4096;

}  // namespace

std::vector<ShortName> assign_short_names(std::span<const std::string_view> names) {
    thread_local AliasTables tables;
    std::vector<ShortName> out(names.size());
    std::vector<Kind>& kind = tables.kind;
    kind.assign(names.size(), Kind::named);
    NameSet taken(tables.taken, names.size());

    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!is_valid_short_name(names[i])) {
            kind[i] = Kind::lossy;
            continue;
        }
        out[i] = to_short(names[i]);
        taken.insert(name_key(out[i]));
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (kind[i] == Kind::named || names[i].size() > out[i].size() - 1) continue;
        ShortName upper_name = to_short(names[i]);
        for (char& c : upper_name) c = ascii_upper(c);
        const std::string_view view(upper_name.data(), names[i].size());
        if (!is_valid_short_name(view)) continue;
        const NameKey key = name_key(upper_name);
        if (taken.contains(key)) {
            kind[i] = Kind::case_taken;
            continue;
        }
        out[i] = upper_name;
        taken.insert(key);
        kind[i] = Kind::named;
    }

    // How many lossy names share each readable prefix. Only they count: a
    // name that lost its upper-case form to another never joins a prefix,
    // so a name added beside it cannot turn a third name's alias over.
    std::vector<Basis>& bases = tables.bases;
    bases.assign(names.size(), Basis{});
    // Each lossy name keeps its prefix's count (the table is sized once, so
    // the counts stay put), so that its key is made and looked up once.
    KeyCounts<PrefixKey> sharing(tables.sharing, names.size());
    std::vector<const int*>& shared_by = tables.shared_by;
    shared_by.assign(names.size(), nullptr);
    std::vector<PrefixKey>& prefixes = tables.prefixes;
    prefixes.resize(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        if (kind[i] != Kind::named) make_basis(names[i], bases[i]);
    // Apart from the bases, so that their bytes are written before the keys
    // read them as words.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (kind[i] == Kind::named) continue;
        prefixes[i] = prefix_key(bases[i]);
        if (kind[i] != Kind::lossy) continue;
        int& count = sharing[prefixes[i]];
        ++count;
        shared_by[i] = &count;
    }
    std::vector<std::uint32_t>& hashed = tables.hashed;
    hashed.clear();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (kind[i] == Kind::case_taken || (kind[i] == Kind::lossy && *shared_by[i] > 1))
            hashed.push_back(static_cast<std::uint32_t>(i));
    tables.hashes.resize(names.size());
    fold_hashes(names, hashed, tables.hashes);

    for (std::size_t i = 0; i < names.size(); ++i) {
        if (kind[i] == Kind::named) continue;
        const PrefixKey& prefix = prefixes[i];
        const std::size_t base_size = bases[i].base.size;
        const bool alone = kind[i] == Kind::lossy && *shared_by[i] == 1;
        // The readable stem is the prefix itself; the hashed one two
        // characters of it and the four digits.
        AliasWord stem = prefix.base;
        std::size_t stem_size = base_size;
        if (!alone) {
            stem_size = std::min<std::size_t>(base_size, 2);
            stem = first_bytes(prefix.base, stem_size) | AliasWord{hex_word(tables.hashes[i])}
                                                             << (8 * stem_size);
            stem_size += 4;
        }
        const AliasWord dot_ext = '.' | AliasWord{prefix.ext} << 8;
        const std::size_t ext_size = bases[i].ext.size;
        // Each try, kept once it is free: at most 8 characters of base and
        // "~N", a dot and 3 of extension.
        AliasWord alias = 0;
        for (int n = 1; n <= TILDE_MAX; ++n) {
            std::size_t suffix_length = 0;
            const std::uint64_t suffix = tilde_word(n, suffix_length);
            const std::size_t keep = std::min<std::size_t>(stem_size, BASE_MAX - suffix_length);
            alias = first_bytes(stem, keep) | AliasWord{suffix} << (8 * keep);
            if (ext_size != 0) alias |= dot_ext << (8 * (keep + suffix_length));
            if (taken.insert_new(
                    {static_cast<std::uint64_t>(alias), static_cast<std::uint32_t>(alias >> 64)}))
                break;
        }
        put_le_word(out[i].data(), static_cast<std::uint64_t>(alias));
        put_le_word(out[i].data() + 8, static_cast<std::uint32_t>(alias >> 64));
    }
    if (names.size() > KEPT_NAMES) tables = {};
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
