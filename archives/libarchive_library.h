#pragma once
// libarchive, opened the first time an archive is listed rather than when the
// program starts. The library and what it brings with it (libxml2, ICU, the
// compressors) take a couple of milliseconds to load, which every run would
// pay: most of the time of a `--find`, and all of the start of a report.
// Only a scan with archives on needs it.
//
// The functions keep their libarchive names, so a call reads
// lib.archive_read_new() where the library's own examples read
// archive_read_new().

#include <archive.h>
#include <archive_entry.h>

namespace talliver::archives {

#define TALLIVER_LIBARCHIVE_FUNCTIONS(X)                                                           \
    X(archive_entry_filetype)                                                                      \
    X(archive_entry_is_encrypted)                                                                  \
    X(archive_entry_mode)                                                                          \
    X(archive_entry_mtime)                                                                         \
    X(archive_entry_mtime_is_set)                                                                  \
    X(archive_entry_pathname)                                                                      \
    X(archive_entry_pathname_utf8)                                                                 \
    X(archive_entry_size)                                                                          \
    X(archive_entry_size_is_set)                                                                   \
    X(archive_error_string)                                                                        \
    X(archive_filter_bytes)                                                                        \
    X(archive_filter_count)                                                                        \
    X(archive_read_data)                                                                           \
    X(archive_read_free)                                                                           \
    X(archive_read_new)                                                                            \
    X(archive_read_next_header)                                                                    \
    X(archive_read_open1)                                                                          \
    X(archive_read_set_callback_data)                                                              \
    X(archive_read_set_read_callback)                                                              \
    X(archive_read_set_seek_callback)                                                              \
    X(archive_read_set_skip_callback)                                                              \
    X(archive_read_support_filter_all)                                                             \
    X(archive_read_support_format_7zip)                                                            \
    X(archive_read_support_format_all)                                                             \
    X(archive_read_support_format_cab)                                                             \
    X(archive_read_support_format_lha)                                                             \
    X(archive_read_support_format_rar)                                                             \
    X(archive_read_support_format_rar5)                                                            \
    X(archive_read_support_format_zip_seekable)                                                    \
    X(archive_set_error)

struct Libarchive {
#define TALLIVER_LIBARCHIVE_POINTER(name) decltype(&::name) name = nullptr;
    TALLIVER_LIBARCHIVE_FUNCTIONS(TALLIVER_LIBARCHIVE_POINTER)
#undef TALLIVER_LIBARCHIVE_POINTER
};

// The library, loaded on the first call; null when it cannot be had (it is
// not installed, or lacks a function), and then no archive is opened.
const Libarchive* libarchive();

}  // namespace talliver::archives
