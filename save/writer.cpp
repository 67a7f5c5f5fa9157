#include "save/writer.h"

namespace save {

std::array<BytePatch, 7> composePatches(const Choices& choices) {
    std::array<std::uint8_t, 4> cars{};
    for (std::size_t i = 0; i < kCarBits.size(); ++i)
        if (choices.carTicks[i]) cars[static_cast<std::size_t>(kCarBits[i].byteIndex)] |= kCarBits[i].mask;
    const std::uint8_t ss = choices.superSs ? 0xFF : 0x00;
    return {{
        {kCarByteOffsets[0], cars[0]},
        {kCarByteOffsets[1], cars[1]},
        {kCarByteOffsets[2], cars[2]},
        {kCarByteOffsets[3], cars[3]},
        {kSuperSsOffsets[0], ss},
        {kSuperSsOffsets[1], ss},
        {kYearOffset, static_cast<std::uint8_t>(choices.year & 0xFF)},
    }};
}

bool writePatches(ByteTarget& target, const std::array<BytePatch, 7>& patches) {
    bool ok = true;
    for (const BytePatch& p : patches) {
        ok = target.writeAt(p.offset, p.value);
        if (!ok) break;
    }
    ok = ok && target.sync();
    return target.close() && ok;
}

namespace {

class FileTarget final : public ByteTarget {
public:
    explicit FileTarget(File& file) : file_(file) {}
    bool writeAt(std::int64_t offset, std::uint8_t value) override { return file_.writeAt(offset, &value, 1); }
    bool sync() override { return file_.sync(); }
    bool close() override { return file_.close(); }

private:
    File& file_;
};

}  // namespace

SaveWriter SaveWriter::open(const std::string& path, WriteStatus& status) {
    SaveWriter writer;
    OpenStatus opened;
    writer.file_ = File::openForUpdate(path, opened);
    if (opened != OpenStatus::Ok) {
        status = opened == OpenStatus::Missing ? WriteStatus::Missing : WriteStatus::CannotOpen;
        return writer;
    }
    if (writer.file_.size() < kMinimumFileSize) {
        writer.file_.close();
        status = WriteStatus::TooShort;
        return writer;
    }
    status = WriteStatus::Done;
    return writer;
}

WriteStatus SaveWriter::write(const Choices& choices) {
    if (!file_.isOpen()) return WriteStatus::Failed;
    FileTarget target(file_);
    return writePatches(target, composePatches(choices)) ? WriteStatus::Done : WriteStatus::Failed;
}

void SaveWriter::cancel() { file_.close(); }

}  // namespace save
