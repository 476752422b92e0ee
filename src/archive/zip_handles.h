// Owning handles for libzip objects, each released with its own libzip function.
#pragma once

#include <zip.h>

#include <memory>

struct ZipArchiveCloser
{
    // Archives are opened read-only: discarding never writes anything back.
    void operator()(zip_t* archive) const noexcept { zip_discard(archive); }
};

struct ZipFileCloser
{
    void operator()(zip_file_t* file) const noexcept { zip_fclose(file); }
};

struct ZipSourceFreer
{
    void operator()(zip_source_t* source) const noexcept { zip_source_free(source); }
};

using ZipArchiveHandle = std::unique_ptr<zip_t, ZipArchiveCloser>;
using ZipFileHandle = std::unique_ptr<zip_file_t, ZipFileCloser>;
using ZipSourceHandle = std::unique_ptr<zip_source_t, ZipSourceFreer>;
