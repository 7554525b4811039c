/*
 * Tells whether a file's first bytes describe an ELF program that matches this build in word size,
 * byte order and processor, all of which are fixed at compile time.
 */
#include "updater/program_format.hpp"

#include <elf.h>

#include <bit>
#include <cstdint>
#include <cstring>

namespace updater {

namespace {

constexpr unsigned char own_class = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char own_data = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;

constexpr std::uint16_t own_machine() {
#if defined(__x86_64__)
    return EM_X86_64;
#elif defined(__aarch64__)
    return EM_AARCH64;
#elif defined(__i386__)
    return EM_386;
#elif defined(__arm__)
    return EM_ARM;
#elif defined(__riscv)
    return EM_RISCV;
#else
    return EM_NONE;
#endif
}

}  // namespace

bool is_program_for_this_system(std::string_view bytes) {
    // Both header forms start alike up to e_machine, which is all that is read.
    if (bytes.size() < sizeof(Elf32_Ehdr)) return false;
    const auto* ident = reinterpret_cast<const unsigned char*>(bytes.data());
    if (std::memcmp(ident, ELFMAG, SELFMAG) != 0 || ident[EI_CLASS] != own_class || ident[EI_DATA] != own_data)
        return false;
    // Copied instead of read in place, as the bytes may not be aligned for the fields.
    // Position-independent executables carry ET_DYN, hence both types pass below.
    Elf32_Ehdr head{};
    std::memcpy(&head, bytes.data(), sizeof(head));
    return (head.e_type == ET_EXEC || head.e_type == ET_DYN) && head.e_machine == own_machine();
}

}  // namespace updater
