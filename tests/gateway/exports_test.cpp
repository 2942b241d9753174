// The built library exports exactly the gateway's C functions and nothing else.
#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// Gathers the names of the symbols that the ELF file at the path defines and offers to other
// modules. A file that can't be read, is too short, or isn't 64-bit ELF gives an empty set, so the
// comparison in the test fails instead of passing by accident.
std::set<std::string> definedDynamicSymbols(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::set<std::string> names;
    if (image.size() < sizeof(Elf64_Ehdr) || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0 ||
        image[EI_CLASS] != ELFCLASS64)
        return names;
    Elf64_Ehdr header;
    std::memcpy(&header, image.data(), sizeof header);
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    // Headers are found by the file's own entry size and copied out with memcpy, because a
    // position in a byte buffer need not be aligned for the struct.
    for (std::size_t i = 0; i < sections.size(); ++i)
        std::memcpy(&sections[i], image.data() + header.e_shoff + i * header.e_shentsize, sizeof(Elf64_Shdr));
    for (const Elf64_Shdr& section : sections) {
        if (section.sh_type != SHT_DYNSYM)
            continue;
        // For a dynamic symbol table, sh_link is the index of the string table that its st_name
        // offsets count from.
        const char* strings = image.data() + sections[section.sh_link].sh_offset;
        for (std::size_t off = 0; off + sizeof(Elf64_Sym) <= section.sh_size; off += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, image.data() + section.sh_offset + off, sizeof symbol);
            const unsigned bind = ELF64_ST_BIND(symbol.st_info);
            // SHN_UNDEF marks a symbol the library only imports, such as one from libc, and a zero
            // st_name means no name. Local symbols can't be linked against from outside.
            if (symbol.st_shndx != SHN_UNDEF && symbol.st_name != 0 && (bind == STB_GLOBAL || bind == STB_WEAK))
                names.insert(strings + symbol.st_name);
        }
    }
    return names;
}

TEST(GatewayExports, LibraryExportsExactlyTheGatewayFunctions)
{
    const std::set<std::string> expected = {
        "ad_init", "ad_uninit", "ad_get_input_devices", "ad_get_output_devices", "ad_get_default_input",
        "ad_get_default_output", "ad_set_input_device", "ad_set_output_device", "ad_get_selected_input",
        "ad_get_selected_output", "ad_get_input_format", "ad_capture_start_exclusive", "ad_capture_read_pcm16",
        "ad_capture_dropped_blocks", "ad_capture_stop", "ad_duplex_start", "ad_duplex_read_input",
        "ad_duplex_read_input_right", "ad_duplex_read_reference", "ad_duplex_set_volume", "ad_duplex_lost_samples",
        "ad_duplex_stop",
        "ad_playback_start_pcm16_stereo", "ad_playback_set_volume", "ad_playback_stop", "ad_playback_missed_periods",
    };
    // Comparing whole sets catches both a missing function and a stray extra one.
    EXPECT_EQ(definedDynamicSymbols(PCM_GATEWAY_LIBRARY), expected);
}

} // namespace
