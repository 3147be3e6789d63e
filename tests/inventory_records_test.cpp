#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "store/inventory_records.h"

namespace talliver {
namespace {

// Unsigned bytes matter: with a signed char, a byte such as 0x88 would give a negative index after
// the shift.
std::string hex(const void* data, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

DiskEntry games_root() {
    DiskEntry entry{};
    entry.number = 1;
    std::strcpy(entry.disk_name, "GAMES      ");
    std::strcpy(entry.subdir, " ");
    std::strcpy(entry.date_taken, "12/20/26");
    // 362496 is 0x00058800, stored low byte first as 00 88 05 00.
    entry.free_space = 362496;
    entry.file_count = 3;
    std::strcpy(entry.description, "Games disk                    ");
    return entry;
}

FileEntry readme() {
    FileEntry entry{};
    entry.number = 1;
    std::strcpy(entry.file_name, "README  .TXT");
    entry.size = 1234;
    std::strcpy(entry.date, " 3/05/89");
    std::strcpy(entry.time, "12:00a");
    entry.attribute = 0x20;
    return entry;
}

// The worked examples of docs/stored-files.md.
TEST(InventoryRecords, EncodeGivesTheStoredBytes) {
    DiskInvRecord disk{};
    encode_disk_record(games_root(), disk);
    // The record starts zeroed, which is why the 62 bytes after the blank and its terminator can
    // be expected as zeros: 64 bytes of field less 2.
    EXPECT_EQ(hex(&disk, sizeof disk),
              "0100"                      // number 1
              "47414d455320202020202000"  // "GAMES      "
              "2000" +
                  std::string(62 * 2, '0') +                  // " " (the root)
                  "31322f32302f323600"                        // "12/20/26"
                  "00880500"                                  // 362496 bytes free
                  "0300"                                      // 3 files
                  "47616d6573206469736b"                      // "Games disk"
                  "2020202020202020202020202020202020202020"  // 20 blanks
                  "00");

    FileInvRecord file{};
    encode_file_record(readme(), file);
    EXPECT_EQ(hex(&file, sizeof file),
              "0100"                        // number 1
              "524541444d4520202e54585400"  // "README  .TXT"
              "d2040000"                    // 1234 bytes
              "20332f30352f383900"          // " 3/05/89"
              "31323a30306100"              // "12:00a"
              "2000");                      // archive
}

// A buffer reused for every record keeps what a longer earlier string left
// after the terminator; the reader stops at the terminator.
TEST(InventoryRecords, ReusedBufferKeepsRemnantsThatDecodeIgnores) {
    DiskInvRecord disk{};
    DiskEntry entry = games_root();
    std::strcpy(entry.subdir, "GAMES\\SAVES");
    encode_disk_record(entry, disk);
    std::strcpy(entry.subdir, " ");
    encode_disk_record(entry, disk);
    // The second encode writes 2 bytes over the 12 of the first: "GA" is gone, "MES\SAVES" and its
    // terminator stay. The explicit length 12 lets the comparison go past the embedded zero byte.
    EXPECT_EQ(std::string(disk.subdir, 12), std::string(" \0MES\\SAVES\0", 12));
    DiskEntry back{};
    decode_disk_record(disk, back);
    EXPECT_STREQ(back.subdir, " ");
}

TEST(InventoryRecords, DecodeRoundTripsEveryFieldIncludingSignedValues) {
    FileEntry file = readme();
    file.size = -1;
    file.attribute = 0x27;
    // 65535 is the top of the unsigned 16-bit number, while the size of -1 checks that a sign
    // survives.
    file.number = 65535;
    FileInvRecord record{};
    encode_file_record(file, record);
    FileEntry back{};
    decode_file_record(record, back);
    EXPECT_EQ(back.number, 65535);
    EXPECT_EQ(back.size, -1);
    EXPECT_EQ(back.attribute, 0x27);
    EXPECT_STREQ(back.file_name, "README  .TXT");
    EXPECT_STREQ(back.date, " 3/05/89");
    EXPECT_STREQ(back.time, "12:00a");
    // Takes the number straight from the encoded record and has to agree with the decoded one.
    EXPECT_EQ(file_record_number(record), 65535);

    DiskEntry disk = games_root();
    disk.file_count = -2;
    // Free space is unsigned, so 32 set bits must come back as 4294967295 and not as -1.
    disk.free_space = 0xFFFFFFFFu;
    DiskInvRecord disk_record{};
    encode_disk_record(disk, disk_record);
    DiskEntry disk_back{};
    decode_disk_record(disk_record, disk_back);
    EXPECT_EQ(disk_back.file_count, -2);
    EXPECT_EQ(disk_back.free_space, 0xFFFFFFFFu);
    EXPECT_STREQ(disk_back.disk_name, "GAMES      ");
    EXPECT_STREQ(disk_back.description, "Games disk                    ");
}

// Strings with no terminator in their field are cut to the field less one.
TEST(InventoryRecords, UnterminatedStringsStayInsideTheirFields) {
    DiskInvRecord disk;
    // Fills the whole record, so no string field holds a terminator.
    std::memset(&disk, 'A', sizeof disk);
    DiskEntry entry{};
    decode_disk_record(disk, entry);
    EXPECT_EQ(std::strlen(entry.disk_name), 11u);
    EXPECT_EQ(std::strlen(entry.subdir), 63u);
    EXPECT_EQ(std::strlen(entry.date_taken), 8u);
    EXPECT_EQ(std::strlen(entry.description), 30u);
    EXPECT_EQ(entry.number, 0x4141);

    FileInvRecord file;
    std::memset(&file, 'B', sizeof file);
    FileEntry file_entry{};
    decode_file_record(file, file_entry);
    // The fields are 13, 9 and 7 bytes long, and each gives up one byte to the terminator.
    EXPECT_EQ(std::strlen(file_entry.file_name), 12u);
    EXPECT_EQ(std::strlen(file_entry.date), 8u);
    EXPECT_EQ(std::strlen(file_entry.time), 6u);
}

// The old decoding of a string field, byte by byte: up to the terminator or
// one byte short of the field, every later byte of the entry's field zero.
template <std::size_t N, std::size_t M>
void byte_loop(char (&entry_field)[M], const char (&field)[N]) {
    bool ended = false;
    for (std::size_t i = 0; i < N - 1; ++i) {
        ended = ended || field[i] == 0;
        entry_field[i] = ended ? '\0' : field[i];
    }
    for (std::size_t i = N - 1; i < M; ++i) entry_field[i] = 0;
}

// Bytes of generated text fields: a terminator one time in zero_every,
// else a byte above 7Fh one time in seven, else a capital letter.
void fill_text_bytes(std::mt19937& random, void* data, std::size_t size, unsigned zero_every) {
    auto* bytes = static_cast<unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned r = random();
        bytes[i] = static_cast<unsigned char>(r % zero_every == 0 ? 0
                                              : r % 7 == 0        ? 0x80 | r >> 8
                                                                  : 'A' + r % 26);
    }
}

// Generated records: fields with their terminator at every place or none,
// bytes above 7Fh and bytes after the terminator, decoded into entries that
// held other bytes before.
TEST(InventoryRecords, DecodeTakesEveryFieldAsTheByteLoopDid) {
    std::mt19937 random(37);
    auto fill = [&](void* record, std::size_t size) { fill_text_bytes(random, record, size, 5); };
    // Every text field of an entry, in hex.
    auto texts = [](const auto&... fields) { return ((hex(fields, sizeof fields) + " ") + ...); };
    for (int round = 0; round < 20000; ++round) {
        FileInvRecord file;
        fill(&file, sizeof file);
        FileEntry got, want;
        std::memset(&got, 0xCC, sizeof got);
        std::memset(&want, 0xCC, sizeof want);
        decode_file_record(file, got);
        byte_loop(want.file_name, file.file_name);
        byte_loop(want.date, file.date);
        byte_loop(want.time, file.time);
        ASSERT_EQ(texts(got.file_name, got.date, got.time),
                  texts(want.file_name, want.date, want.time));

        DiskInvRecord disk;
        fill(&disk, sizeof disk);
        DiskEntry got_disk, want_disk;
        std::memset(&got_disk, 0xCC, sizeof got_disk);
        std::memset(&want_disk, 0xCC, sizeof want_disk);
        decode_disk_record(disk, got_disk);
        byte_loop(want_disk.disk_name, disk.disk_name);
        byte_loop(want_disk.subdir, disk.subdir);
        byte_loop(want_disk.date_taken, disk.date_taken);
        byte_loop(want_disk.description, disk.description);
        ASSERT_EQ(
            texts(got_disk.disk_name, got_disk.subdir, got_disk.date_taken, got_disk.description),
            texts(want_disk.disk_name, want_disk.subdir, want_disk.date_taken,
                  want_disk.description));
    }
}

// The old encoding of a string field, byte by byte: the text up to its
// terminator or one byte short of the field, then a terminator, every later
// byte of the record's field as it was.
template <std::size_t N> void put_byte_loop(char (&field)[N], const char* text) {
    std::size_t length = 0;
    while (length < N - 1 && text[length]) ++length;
    for (std::size_t i = 0; i < length; ++i) field[i] = text[i];
    field[length] = 0;
}

// Generated entries encoded into records that already hold other bytes (a
// buffer reused for every record): terminators at every place or none, bytes
// above 7Fh, so every field's remnants must come out as the byte loop left
// them.
TEST(InventoryRecords, EncodeWritesEveryFieldAsTheByteLoopDid) {
    std::mt19937 random(41);
    auto fill = [&](void* data, std::size_t size) { fill_text_bytes(random, data, size, 6); };
    FileInvRecord file_got;
    fill(&file_got, sizeof file_got);
    FileInvRecord file_want = file_got;
    DiskInvRecord disk_got;
    fill(&disk_got, sizeof disk_got);
    DiskInvRecord disk_want = disk_got;
    for (int round = 0; round < 20000; ++round) {
        FileEntry file;
        fill(&file, sizeof file);
        encode_file_record(file, file_got);
        put_byte_loop(file_want.file_name, file.file_name);
        put_byte_loop(file_want.date, file.date);
        put_byte_loop(file_want.time, file.time);
        const FileEntry& f = file;
        file_want.number[0] = static_cast<unsigned char>(f.number & 0xFF);
        file_want.number[1] = static_cast<unsigned char>(f.number >> 8);
        const auto size = static_cast<std::uint32_t>(f.size);
        for (int b = 0; b < 4; ++b) file_want.size[b] = static_cast<unsigned char>(size >> 8 * b);
        file_want.attribute[0] = static_cast<unsigned char>(f.attribute & 0xFF);
        file_want.attribute[1] = static_cast<unsigned char>(f.attribute >> 8);
        ASSERT_EQ(hex(&file_got, sizeof file_got), hex(&file_want, sizeof file_want))
            << "round " << round;

        DiskEntry disk;
        fill(&disk, sizeof disk);
        encode_disk_record(disk, disk_got);
        put_byte_loop(disk_want.disk_name, disk.disk_name);
        put_byte_loop(disk_want.subdir, disk.subdir);
        put_byte_loop(disk_want.date_taken, disk.date_taken);
        put_byte_loop(disk_want.description, disk.description);
        disk_want.number[0] = static_cast<unsigned char>(disk.number & 0xFF);
        disk_want.number[1] = static_cast<unsigned char>(disk.number >> 8);
        for (int b = 0; b < 4; ++b)
            disk_want.free_space[b] = static_cast<unsigned char>(disk.free_space >> 8 * b);
        const auto count = static_cast<std::uint16_t>(disk.file_count);
        disk_want.file_count[0] = static_cast<unsigned char>(count & 0xFF);
        disk_want.file_count[1] = static_cast<unsigned char>(count >> 8);
        ASSERT_EQ(hex(&disk_got, sizeof disk_got), hex(&disk_want, sizeof disk_want))
            << "round " << round;
    }
}

}  // namespace
}  // namespace talliver
