// Reads the two Windows files the way Windows and its tools see them: the export directory from
// the PE headers, the version resource through the version API, and the icon groups through the
// resource API. Runs under Wine; the files' paths come after gtest's own arguments.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace
{
// Filled by main from the two paths left after gtest removes its own flags; every test reads them,
// so they must be set before RUN_ALL_TESTS.
std::string pluginPath, programPath;

// Returns the whole file as bytes, or an empty vector if it cannot be opened; every readAt on that
// gives zeros, so readPeTables then reports the file as not valid.
std::vector<unsigned char> readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return {std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>()};
}

// A bounds-checked, unaligned read: if the value would run past the end, a zero-initialised T
// comes back instead. Bad offsets therefore yield zeros, which fail signature checks or end the
// import loop, rather than reading outside the buffer.
template <typename T>
T readAt (const std::vector<unsigned char>& bytes, size_t offset)
{
    T value{};
    if (offset + sizeof (T) <= bytes.size())
        std::memcpy (&value, bytes.data() + offset, sizeof (T));
    return value;
}

//==============================================================================
// The parts of a PE file that say what it offers and what it needs, read from the file without
// loading it, so that nothing in it runs.
struct PeTables
{
    // Set only once both the DOS signature and the 64-bit NT signature and magic match, so a
    // 32-bit PE file stays invalid.
    bool valid = false;
    // Counts every slot in the export address table, named or not, so a count above the number of
    // names reveals exports reachable by ordinal only.
    DWORD numberOfExportedFunctions = 0;
    std::set<std::string> exportedNames;
    std::set<std::string> importedLibraries;
};

PeTables readPeTables (const std::string& path)
{
    PeTables tables;
    const auto bytes = readFile (path);
    const auto dos = readAt<IMAGE_DOS_HEADER> (bytes, 0);
    if (dos.e_magic != IMAGE_DOS_SIGNATURE)
        return tables;

    // Read with the 64-bit layout; the optional-header magic check rejects PE32 files, whose
    // optional header is shaped differently.
    const auto nt = readAt<IMAGE_NT_HEADERS64> (bytes, (size_t) dos.e_lfanew);
    if (nt.Signature != IMAGE_NT_SIGNATURE || nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)
        return tables;

    // The section table starts right after the optional header, whose size is taken from the file
    // header rather than from sizeof.
    const auto sectionsOffset = (size_t) dos.e_lfanew + offsetof (IMAGE_NT_HEADERS64, OptionalHeader) +
                                nt.FileHeader.SizeOfOptionalHeader;

    // Maps an RVA to a file offset through the section whose raw data covers it. For example, RVA
    // 0x2010 in a section at VirtualAddress 0x2000 with PointerToRawData 0x1200 gives 0x1210. If
    // no section matches, bytes.size() is returned, which the readers treat as out of range.
    const auto fileOffset = [&] (DWORD rva) -> size_t
    {
        for (WORD i = 0; i < nt.FileHeader.NumberOfSections; ++i)
        {
            const auto section =
                readAt<IMAGE_SECTION_HEADER> (bytes, sectionsOffset + i * sizeof (IMAGE_SECTION_HEADER));
            if (rva >= section.VirtualAddress && rva < section.VirtualAddress + section.SizeOfRawData)
                return rva - section.VirtualAddress + section.PointerToRawData;
        }
        return bytes.size();
    };

    // strnlen is bounded by the bytes remaining, so a name with no terminator stops at the end of
    // the file.
    const auto stringAt = [&] (DWORD rva)
    {
        const auto offset = fileOffset (rva);
        if (offset >= bytes.size())
            return std::string();
        const auto* text = reinterpret_cast<const char*> (bytes.data() + offset);
        return std::string (text, strnlen (text, bytes.size() - offset));
    };

    tables.valid = true;

    const auto exportDirectory = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    // The AddressOfNames array holds RVAs, one DWORD per name; both the array and each string it
    // points to go through fileOffset.
    if (exportDirectory.VirtualAddress != 0 && exportDirectory.Size != 0)
    {
        const auto exports =
            readAt<IMAGE_EXPORT_DIRECTORY> (bytes, fileOffset (exportDirectory.VirtualAddress));
        tables.numberOfExportedFunctions = exports.NumberOfFunctions;
        for (DWORD i = 0; i < exports.NumberOfNames; ++i)
            tables.exportedNames.insert (
                stringAt (readAt<DWORD> (bytes, fileOffset (exports.AddressOfNames) + i * sizeof (DWORD))));
    }

    const auto importDirectory = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (importDirectory.VirtualAddress != 0)
    {
        // The import descriptor array ends with a zeroed entry, so the loop stops at the first
        // Name of 0. A read past the end also gives zeros, so the loop always ends.
        for (size_t at = fileOffset (importDirectory.VirtualAddress);; at += sizeof (IMAGE_IMPORT_DESCRIPTOR))
        {
            const auto descriptor = readAt<IMAGE_IMPORT_DESCRIPTOR> (bytes, at);
            if (descriptor.Name == 0)
                break;
            tables.importedLibraries.insert (stringAt (descriptor.Name));
        }
    }
    return tables;
}

TEST (WindowsExports, PluginExportsExactlyTheFactoryAndTheTwoModuleEntryPoints)
{
    const auto tables = readPeTables (pluginPath);
    ASSERT_TRUE (tables.valid) << pluginPath << " is not a 64-bit PE file";
    // Set comparison: any extra or missing name fails, while a repeated name would collapse into
    // one.
    EXPECT_EQ (tables.exportedNames, (std::set<std::string>{"ExitDll", "GetPluginFactory", "InitDll"}));
    // Three functions with three names means none is exported by ordinal alone.
    EXPECT_EQ (tables.numberOfExportedFunctions, 3u) << "exports by ordinal only";
}

TEST (WindowsExports, ProgramExportsNothing)
{
    const auto tables = readPeTables (programPath);
    ASSERT_TRUE (tables.valid) << programPath << " is not a 64-bit PE file";
    EXPECT_TRUE (tables.exportedNames.empty());
    EXPECT_EQ (tables.numberOfExportedFunctions, 0u);
}

// The C++ run-time, threads, zlib and the image libraries are linked in: every DLL that either
// file needs is one that Windows itself provides (Wine keeps its stand-ins in the same folder).
TEST (WindowsImports, BothFilesNeedOnlyTheSystemsOwnLibraries)
{
    wchar_t systemFolder[MAX_PATH];
    // GetSystemDirectoryW returns 0 on failure, and this path is the folder each import is looked
    // for in.
    ASSERT_GT (GetSystemDirectoryW (systemFolder, MAX_PATH), 0u);

    for (const auto* path : {&pluginPath, &programPath})
    {
        const auto tables = readPeTables (*path);
        ASSERT_TRUE (tables.valid) << *path;
        EXPECT_FALSE (tables.importedLibraries.empty()) << *path;
        for (const auto& library : tables.importedLibraries)
        {
            // Import names are widened byte by byte, which suits ASCII names. A missing file
            // yields INVALID_FILE_ATTRIBUTES.
            const std::wstring inSystem =
                std::wstring (systemFolder) + L"\\" + std::wstring (library.begin(), library.end());
            EXPECT_NE (GetFileAttributesW (inSystem.c_str()), INVALID_FILE_ATTRIBUTES)
                << *path << " needs " << library << ", which is not a system library";
        }
    }
}

//==============================================================================
std::wstring widen (const std::string& text)
{
    // Copies each char into a wchar_t, so only ASCII text comes out right.
    return {text.begin(), text.end()};
}

// The parameter is a pointer to the global rather than the string, because the suite is
// instantiated before main fills the paths; it is dereferenced only when a test runs.
class WindowsResources : public ::testing::TestWithParam<const std::string*>
{
protected:
    std::wstring path() const { return widen (*GetParam()); }
};

TEST_P (WindowsResources, VersionResourceNamesTheMakerProductAndVersion)
{
    DWORD ignored = 0;
    // A size of 0 means the file has no version resource, and the assertion stops the test there.
    const auto size = GetFileVersionInfoSizeW (path().c_str(), &ignored);
    ASSERT_GT (size, 0u) << "no version resource";
    std::vector<unsigned char> info (size);
    ASSERT_TRUE (GetFileVersionInfoW (path().c_str(), 0, size, info.data()));

    // Matches the language and code-page word pairs that Translation holds; only the first pair is
    // used.
    struct Translation
    {
        WORD language, codePage;
    }* translations = nullptr;
    UINT translationsSize = 0;
    ASSERT_TRUE (VerQueryValueW (info.data(), L"\\VarFileInfo\\Translation", (void**) &translations,
                                 &translationsSize));
    ASSERT_GE (translationsSize, sizeof (Translation));

    const auto stringValue = [&] (const std::wstring& key) -> std::wstring
    {
        wchar_t block[64];
        // Builds the string-table key from the first translation as two four-digit hex numbers,
        // followed by the value name appended in the call.
        swprintf (block, 64, L"\\StringFileInfo\\%04x%04x\\", translations->language, translations->codePage);
        wchar_t* value = nullptr;
        UINT length = 0;
        // A failed lookup becomes "<missing>", so the EXPECT shows a mismatch instead of
        // dereferencing null.
        if (!VerQueryValueW (info.data(), (block + key).c_str(), (void**) &value, &length) ||
            value == nullptr)
            return L"<missing>";
        return value;
    };

    const std::pair<const wchar_t*, const wchar_t*> expected[] = {
        {L"CompanyName", L"Harrowdene"}, {L"FileDescription", L"Quorvel"}, {L"ProductName", L"Quorvel"},
        {L"FileVersion", L"1.0.0"},      {L"ProductVersion", L"1.0.0"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ (stringValue (key), std::wstring (value)) << std::string (key, key + wcslen (key));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    ASSERT_TRUE (VerQueryValueW (info.data(), L"\\", (void**) &fixed, &fixedSize));
    // MAKELONG puts 1 in the high word and 0 in the low, meaning major 1, minor 0; a zero low
    // DWORD makes the remaining parts 0, which matches "1.0.0".
    EXPECT_EQ (fixed->dwFileVersionMS, MAKELONG (0, 1));
    EXPECT_EQ (fixed->dwFileVersionLS, 0u);
}

// One image of an icon group as Windows stores it: a 32-bit BMP without its file header (height
// doubled for the mask) or, for 256 px, a whole PNG file.
struct IconImage
{
    // -1 when the image is not square, so it can never equal an expected size.
    int size;
    bool png;
    int bitsPerPixel;

    // Orders by size alone for the multiset, while operator== compares all three fields when two
    // multisets are compared.
    bool operator<(const IconImage& other) const { return size < other.size; }
    bool operator== (const IconImage& other) const
    {
        return size == other.size && png == other.png && bitsPerPixel == other.bitsPerPixel;
    }
};

std::ostream& operator<< (std::ostream& out, const IconImage& image)
{
    return out << image.size << " px " << (image.png ? "PNG" : "bitmap") << " " << image.bitsPerPixel
               << " bit";
}

#pragma pack(push, 1)
// Byte packing makes these match the on-disk group layout of 6 and 14 bytes, with no padding
// before bytesInResource or id.
struct GroupIconHeader
{
    WORD reserved, type, count;
};

struct GroupIconEntry
{
    BYTE width, height, colourCount, reserved;
    WORD planes, bitCount;
    DWORD bytesInResource;
    WORD id;
};
#pragma pack(pop)

// An empty vector when the resource is absent, which makes the group read as having zero images.
std::vector<unsigned char> resourceData (HMODULE module, const wchar_t* name, const wchar_t* type)
{
    const auto resource = FindResourceW (module, name, type);
    if (resource == nullptr)
        return {};
    const auto data = static_cast<const unsigned char*> (LockResource (LoadResource (module, resource)));
    return {data, data + SizeofResource (module, resource)};
}

// The images of one icon group, read from the actual RT_ICON resources it points at.
std::multiset<IconImage> readIconGroup (HMODULE module, const wchar_t* groupName)
{
    std::multiset<IconImage> images;
    // The group holds a header, then count entries whose id names the RT_ICON resource that has
    // the pixels.
    const auto group = resourceData (module, groupName, MAKEINTRESOURCEW (14) /* RT_GROUP_ICON */);
    const auto header = readAt<GroupIconHeader> (group, 0);
    for (WORD i = 0; i < header.count; ++i)
    {
        const auto entry =
            readAt<GroupIconEntry> (group, sizeof (GroupIconHeader) + i * sizeof (GroupIconEntry));
        const auto image =
            resourceData (module, MAKEINTRESOURCEW (entry.id), MAKEINTRESOURCEW (3) /* RT_ICON */);
        static const unsigned char pngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

        if (image.size() > 24 && std::memcmp (image.data(), pngSignature, sizeof (pngSignature)) == 0)
        {
            // IHDR: big-endian width and height right after the chunk's length and type.
            const auto bigEndian = [&] (size_t at)
            { return (image[at] << 24) | (image[at + 1] << 16) | (image[at + 2] << 8) | image[at + 3]; };
            const int width = bigEndian (16), height = bigEndian (20);
            const int bitDepth = image[24], colourType = image[25];
            // Channels by PNG colour type: 6 (RGBA) is 4, 2 (RGB) is 3, 4 (grey with alpha) is 2,
            // anything else 1. So 8-bit RGBA gives 8 × 4 = 32 bits per pixel.
            const int channels = colourType == 6 ? 4 : colourType == 2 ? 3 : colourType == 4 ? 2 : 1;
            images.insert ({width == height ? width : -1, true, bitDepth * channels});
        }
        else
        {
            const auto bitmap = readAt<BITMAPINFOHEADER> (image, 0);
            // The height covers the colour image plus the AND mask, so a 32 px icon stores biWidth
            // 32 and biHeight 64.
            const bool square =
                bitmap.biSize == sizeof (BITMAPINFOHEADER) && bitmap.biHeight == 2 * bitmap.biWidth;
            images.insert ({square ? (int) bitmap.biWidth : -1, false, bitmap.biBitCount});
        }
    }
    return images;
}

TEST_P (WindowsResources, BothIconGroupsHoldTheThreeBitmapsAndTheLargePng)
{
    // Loaded as a data and image-resource file, so the resource APIs work without running any of
    // the module's code.
    const auto module =
        LoadLibraryExW (path().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE (module, nullptr);

    // Both groups must match this multiset exactly: three 32-bit bitmaps and one 32-bit PNG at 256
    // px.
    const std::multiset<IconImage> expected{
        {16, false, 32}, {32, false, 32}, {48, false, 32}, {256, true, 32}};
    for (const auto* group : {L"IDI_ICON1", L"IDI_ICON2"})
        EXPECT_EQ (readIconGroup (module, group), expected) << std::string (group, group + wcslen (group));

    FreeLibrary (module);
}

// Names the two instances "Plugin" and "Program" by comparing the parameter pointer.
INSTANTIATE_TEST_SUITE_P (BothFiles, WindowsResources, ::testing::Values (&pluginPath, &programPath),
                          [] (const auto& paramInfo)
                          { return paramInfo.param == &pluginPath ? "Plugin" : "Program"; });
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // InitGoogleTest has already removed gtest's flags, so exactly the program name and two paths
    // must remain; otherwise the usage is printed and the exit code is 2.
    if (argc != 3)
    {
        fprintf (stderr, "usage: %s [gtest options] <plug-in DLL> <program>\n", argv[0]);
        return 2;
    }
    pluginPath = argv[1];
    programPath = argv[2];
    return RUN_ALL_TESTS();
}
