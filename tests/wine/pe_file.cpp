/*
 * Extracts the symbol count and the version resource from the raw bytes of a PE image. Image
 * checks the headers, keeps the section table and follows the resource tree to a file offset;
 * readVersion then walks the nested version blocks from that offset. Reads go through Bytes, which
 * throws std::runtime_error instead of running past the end. A missing version resource is no
 * error and leaves the result's version empty, while a malformed one throws.
 */
#include "wine/pe_file.h"

#include <stdexcept>
#include <vector>

namespace kavorm::test::wine {
namespace {

constexpr std::uint32_t kResourceTypeVersion = 16;  // RT_VERSION
constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
// In a resource directory entry this bit says that the rest is the offset of another directory;
// without it the entry leads to data.
constexpr std::uint32_t kHighBit = 0x80000000u;

// Little-endian reads with a bounds check. It keeps a reference to the string, not a copy, so the
// string must outlive it and every Image built on it.
class Bytes {
  public:
    explicit Bytes(const std::string& bytes) : bytes_(bytes) {}

    std::uint16_t u16(std::size_t at) const {
        need(at, 2);
        // The lower address holds the low byte: 4D 5A reads as 0x5A4D.
        return static_cast<std::uint16_t>(byte(at) | byte(at + 1) << 8);
    }
    std::uint32_t u32(std::size_t at) const {
        return static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
    }
    // A zero-terminated UTF-16LE text at `at`; sets `end` past its terminator.
    std::string text(std::size_t at, std::size_t limit, std::size_t& end) const {
        std::string out;
        for (std::size_t p = at; p + 2 <= limit; p += 2) {
            const std::uint16_t unit = u16(p);
            if (unit == 0) {
                end = p + 2;
                return out;
            }
            // Anything beyond ASCII becomes a question mark, one for each UTF-16 unit, so a
            // surrogate pair yields two.
            out.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
        }
        throw std::runtime_error("unterminated text in the version resource");
    }
    void need(std::size_t at, std::size_t count) const {
        // Written as a subtraction because at + count could wrap round for a huge offset. The
        // first test keeps the subtraction from going below zero.
        if (at > bytes_.size() || count > bytes_.size() - at)
            throw std::runtime_error("PE image cut short");
    }

  private:
    unsigned byte(std::size_t at) const { return static_cast<unsigned char>(bytes_[at]); }
    const std::string& bytes_;
};

// Rounds up to a multiple of four: 5 gives 8, and 8 stays 8. It is applied to file offsets, so it
// relies on the version resource itself starting at such a multiple.
std::size_t align4(std::size_t at) { return (at + 3) & ~std::size_t{3}; }

struct Section {
    // The size is the section's length in the file, not in memory, since addresses are turned into
    // file offsets with it.
    std::uint32_t rva, size, fileOffset;
};

class Image {
  public:
    explicit Image(const std::string& bytes) : b_(bytes) {
        if (b_.u16(0) != 0x5A4D)
            throw std::runtime_error("no MZ header");
        // The DOS header stores the file offset of the PE signature here.
        const std::size_t pe = b_.u32(0x3c);
        if (b_.u32(pe) != 0x00004550)
            throw std::runtime_error("no PE signature");
        const std::size_t coff = pe + 4;
        const std::uint16_t sections = b_.u16(coff + 2);
        symbolCount_ = b_.u32(coff + 12);
        const std::size_t optional = coff + 20;
        const std::uint16_t magic = b_.u16(optional);
        if (magic != 0x10b && magic != 0x20b)
            throw std::runtime_error("unknown optional header");
        // The data directories start 16 bytes later in PE32+ than in PE32. Their count is the four
        // bytes just before them in both.
        const std::size_t directories = optional + (magic == 0x10b ? 96 : 112);
        const std::uint32_t directoryCount = b_.u32(directories - 4);
        if (directoryCount > 2) {
            // Resources are the third directory, and each takes 8 bytes. With fewer directories
            // the address stays 0, which resource() takes as having none.
            resourceRva_ = b_.u32(directories + 2 * 8);
        }
        // The section table follows the optional header, whose length is stated in the COFF header
        // rather than fixed.
        const std::size_t table = optional + b_.u16(coff + 16);
        for (std::size_t i = 0; i < sections; ++i) {
            const std::size_t s = table + i * 40;
            sections_.push_back({b_.u32(s + 12), b_.u32(s + 16), b_.u32(s + 20)});
        }
    }

    std::uint32_t symbolCount() const { return symbolCount_; }

    // Where the data of the first resource of `type` lies in the file, and its size.
    std::optional<std::pair<std::size_t, std::size_t>> resource(std::uint32_t type) const {
        if (resourceRva_ == 0)
            return std::nullopt;
        const std::size_t root = offsetOf(resourceRva_);
        // Type, then name, then language; the first entry below the type.
        std::optional<std::uint32_t> entry = findEntry(root, type);
        // The first pass goes from the type to its first name, the second from that name to its
        // first language. Both must start from a directory, and what remains afterwards must be
        // data.
        for (int level = 0; level < 2 && entry; ++level) {
            if ((*entry & kHighBit) == 0)
                return std::nullopt;
            entry = firstEntry(root + (*entry & ~kHighBit));
        }
        if (!entry || (*entry & kHighBit) != 0)
            return std::nullopt;
        const std::size_t data = root + *entry;
        // Directory entries count from the resource root, but the data's own address is relative
        // to the image, so it has to go through the section table.
        return std::make_pair(offsetOf(b_.u32(data)), static_cast<std::size_t>(b_.u32(data + 4)));
    }

  private:
    std::size_t offsetOf(std::uint32_t rva) const {
        for (const Section& s : sections_) {
            // With a section at address 0x5000 and file offset 0x3400, address 0x5010 lies at
            // 0x3410. Testing the lower bound first keeps the unsigned subtraction from wrapping.
            if (rva >= s.rva && rva - s.rva < s.size)
                return s.fileOffset + (rva - s.rva);
        }
        throw std::runtime_error("address outside every section");
    }
    // IMAGE_RESOURCE_DIRECTORY at `dir`: named entries first, then those by id.
    std::optional<std::uint32_t> findEntry(std::size_t dir, std::uint32_t id) const {
        const std::size_t named = b_.u16(dir + 12);
        const std::size_t count = named + b_.u16(dir + 14);
        // Starts after the named entries, whose first field locates a name and could be mistaken
        // for an id.
        for (std::size_t i = named; i < count; ++i) {
            if (b_.u32(dir + 16 + i * 8) == id)
                return b_.u32(dir + 16 + i * 8 + 4);
        }
        return std::nullopt;
    }
    std::optional<std::uint32_t> firstEntry(std::size_t dir) const {
        if (b_.u16(dir + 12) + b_.u16(dir + 14) == 0)
            return std::nullopt;
        return b_.u32(dir + 16 + 4);
    }

    Bytes b_;
    std::uint32_t symbolCount_ = 0;
    std::uint32_t resourceRva_ = 0;
    std::vector<Section> sections_;
};

// One block of VS_VERSIONINFO: length, value length, type (1: text),
// key, value and children, each part aligned to four bytes.
struct Block {
    std::string key;
    // All but valueBytes are offsets in the file, not in the block.
    std::size_t value, valueBytes, children, end;
};

Block readBlock(const Bytes& b, std::size_t at, std::size_t limit) {
    const std::size_t length = b.u16(at);
    // Six bytes hold the three 16-bit header fields. Refusing less also guarantees that eachChild
    // moves forward, as a length of 0 would make it loop for good.
    if (length < 6 || length > limit - at)
        throw std::runtime_error("version block overruns its parent");
    Block block;
    block.end = at + length;
    const std::uint16_t valueLength = b.u16(at + 2);
    const bool text = b.u16(at + 4) == 1;
    std::size_t keyEnd = 0;
    block.key = b.text(at + 6, block.end, keyEnd);
    block.value = align4(keyEnd);
    // Text values count UTF-16 units and binary ones count bytes: a text length of 6 takes 12
    // bytes.
    block.valueBytes = text ? valueLength * std::size_t{2} : valueLength;
    block.children = align4(block.value + block.valueBytes);
    return block;
}

template <typename Visit>
void eachChild(const Bytes& b, const Block& parent, Visit visit) {
    // Stops when too little is left for a block header, so padding at the parent's end isn't read
    // as a child.
    for (std::size_t at = parent.children; at + 6 <= parent.end;) {
        const Block child = readBlock(b, at, parent.end);
        visit(child);
        at = align4(child.end);
    }
}

VersionResource readVersion(const Bytes& b, std::size_t at, std::size_t size) {
    const Block root = readBlock(b, at, at + size);
    if (root.key != "VS_VERSION_INFO" || root.valueBytes < 52 || b.u32(root.value) != kFixedFileInfoSignature) {
        throw std::runtime_error("the version resource has no VS_FIXEDFILEINFO");
    }
    VersionResource version;
    const auto split = [&](std::size_t ms, std::size_t ls) {
        return std::array<std::uint16_t, 4>{b.u16(ms + 2), b.u16(ms), b.u16(ls + 2), b.u16(ls)};
    };
    version.fileVersion = split(root.value + 8, root.value + 12);
    version.productVersion = split(root.value + 16, root.value + 20);
    version.fileType = b.u32(root.value + 36);
    eachChild(b, root, [&](const Block& info) {
        if (info.key != "StringFileInfo")
            return;
        eachChild(b, info, [&](const Block& table) {
            eachChild(b, table, [&](const Block& entry) {
                std::size_t end = 0;
                version.strings[entry.key] =
                    entry.valueBytes == 0 ? "" : b.text(entry.value, entry.value + entry.valueBytes, end);
            });
        });
    });
    return version;
}

}  // namespace

PeFile readPeFile(const std::string& bytes) {
    const Image image(bytes);
    PeFile file;
    file.symbolCount = image.symbolCount();
    if (const auto found = image.resource(kResourceTypeVersion)) {
        file.version = readVersion(Bytes(bytes), found->first, found->second);
    }
    return file;
}

}  // namespace kavorm::test::wine
